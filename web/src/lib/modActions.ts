// The actions on mods that the Mods page starts. Each calls the back end through `window.api`, shows its outcome
// as a toast and takes in the new list. Batch actions send their calls strictly one after another.

import { localizeError } from './errors';
import {
  profileChanges,
  takeSnapshot,
  withoutKey,
  type ModEntry,
  type ProfileSet,
} from './mods';
import type { Api } from './bridge';
import type { ModInfo, ModResult } from './records';
import type { ConfirmRequest } from './types';

export interface ModActionDeps {
  api: () => Api;
  t: (key: string, values?: Record<string, unknown>) => string;
  showToast: (msg: string, type?: 'success' | 'error') => void;
  openConfirm: (req: ConfirmRequest) => void;
  closeConfirm: () => void;
  applyModList: (list: unknown) => void;
  rescanMods: () => Promise<void>;
  /** The current full mod list. */
  mods: () => ModInfo[];
  multiSelection: () => ReadonlySet<string>;
  clearMultiSelection: () => void;
  setSelectedMod: (mod: ModInfo | null) => void;
  profiles: () => ProfileSet;
  setProfiles: (set: ProfileSet) => void;
  closeProfilesMenu: () => void;
  /** Links newly installed mods to Nexus Mods; started without waiting. */
  autoBindNewMods?: (before: ModInfo[], after: ModInfo[] | null | undefined) => void;
}

function isResult(r: unknown): r is ModResult {
  return typeof r === 'object' && r !== null;
}

function namesOf(list: ModInfo[]): string[] {
  return list.map((m) => m.name ?? '');
}

export function createModActions(d: ModActionDeps) {
  const takeList = (r: ModResult) => {
    if (r.mods) d.applyModList(r.mods);
    else void d.rescanMods();
  };

  /** Calls `fn` on each item in turn; a rejected call ends the run. */
  async function oneAfterAnother<T>(items: readonly T[], fn: (item: T) => Promise<unknown>): Promise<void> {
    for (const item of items) {
      try {
        await fn(item);
      } catch {
        return;
      }
    }
  }

  async function toggleEntry(mod: ModInfo): Promise<void> {
    const api = d.api();
    try {
      if (!mod.enabled) {
        // one enabled copy per mod id: switch the other copy off first
        const other = d.mods().find((m) => m.id === mod.id && m.instanceKey !== mod.instanceKey && m.enabled);
        if (other) await api.toggleMod(other);
      }
      const r: ModResult = await api.toggleMod(mod);
      if (isResult(r) && r.success) {
        d.showToast(d.t(mod.enabled ? 'app.toast.disabled' : 'app.toast.enabled', { name: mod.name }));
        takeList(r);
      } else {
        d.showToast(localizeError(isResult(r) ? r.error : r), 'error');
      }
    } catch (e) {
      d.showToast(localizeError(e), 'error');
    }
  }

  async function uninstallEntry(mod: ModInfo): Promise<void> {
    try {
      const r: ModResult = await d.api().uninstallMod(mod);
      if (isResult(r) && r.success) {
        d.showToast(d.t('app.toast.uninstalled', { name: mod.name }));
        takeList(r);
      } else {
        d.showToast(localizeError(isResult(r) ? r.error : r), 'error');
      }
    } catch (e) {
      d.showToast(localizeError(e), 'error');
    }
  }

  function confirmUninstall(mod: ModInfo): void {
    const dependents = d
      .mods()
      .filter((m) => m.enabled && typeof mod.id === 'string' && (m.dependencies ?? []).includes(mod.id));
    d.openConfirm({
      title: d.t('app.dialog.uninstall', { name: mod.name }),
      message:
        dependents.length > 0
          ? d.t('app.dialog.uninstallWithDeps', { deps: namesOf(dependents).join(d.t('app.joiner')) })
          : d.t('app.dialog.uninstallMsg', { name: mod.name }),
      danger: true,
      onConfirm: () => {
        d.closeConfirm();
        void uninstallEntry(mod);
      },
    });
  }

  async function afterInstall(r: ModResult, before: ModInfo[], showCancelled: boolean): Promise<void> {
    if (isResult(r) && r.success) {
      d.showToast(d.t('app.toast.installed', { list: (r.installed ?? []).join(', ') }));
      takeList(r);
      d.autoBindNewMods?.(before, r.mods);
    } else if (showCancelled || !isResult(r) || r.error !== 'Cancelled') {
      d.showToast(localizeError(isResult(r) ? r.error : r), 'error');
    }
  }

  async function installFromDialog(): Promise<void> {
    const before = d.mods();
    try {
      await afterInstall(await d.api().installMod(), before, false);
    } catch (e) {
      d.showToast(localizeError(e), 'error');
    }
  }

  async function installDroppedPaths(paths: string[]): Promise<void> {
    const before = d.mods();
    try {
      await afterInstall(await d.api().installDrop(paths), before, true);
    } catch (e) {
      d.showToast(localizeError(e), 'error');
    }
  }

  async function runBackup(): Promise<void> {
    try {
      const r: ModResult = await d.api().backupMods();
      if (isResult(r) && r.success) d.showToast(d.t('app.toast.backupDone'));
      else if (isResult(r) && r.error) d.showToast(localizeError(r.error), 'error');
    } catch (e) {
      d.showToast(localizeError(e), 'error');
    }
  }

  function confirmRestore(): void {
    d.openConfirm({
      title: d.t('app.dialog.restoreTitle'),
      message: d.t('app.dialog.restoreMsg'),
      danger: true,
      onConfirm: () => {
        d.closeConfirm();
        void (async () => {
          try {
            const r: ModResult = await d.api().restoreMods();
            if (isResult(r) && r.success) {
              d.showToast(d.t('app.toast.restoreDone'));
              takeList(r);
            } else if (isResult(r) && r.error) {
              d.showToast(localizeError(r.error), 'error');
            }
          } catch (e) {
            d.showToast(localizeError(e), 'error');
          }
        })();
      },
    });
  }

  async function batchToggle(enable: boolean): Promise<void> {
    const selected = d.multiSelection();
    const targets = d.mods().filter((m) => m.instanceKey !== undefined && selected.has(m.instanceKey) && !!m.enabled !== enable);
    const api = d.api();
    await oneAfterAnother(targets, (m) => api.toggleMod(m));
    d.clearMultiSelection();
    void d.rescanMods();
    d.showToast(
      d.t('app.toast.batchToggled', { action: d.t(enable ? 'app.batchEnable' : 'app.batchDisable'), count: targets.length }),
    );
  }

  function confirmBatchUninstall(): void {
    const selected = d.multiSelection();
    const targets = d.mods().filter((m) => m.instanceKey !== undefined && selected.has(m.instanceKey));
    if (targets.length === 0) return;
    d.openConfirm({
      title: d.t('app.dialog.batchUninstallTitle', { count: targets.length }),
      message: d.t('app.dialog.batchUninstallMsg', { names: namesOf(targets).join(d.t('app.joiner')) }),
      danger: true,
      onConfirm: () => {
        d.closeConfirm();
        void (async () => {
          const api = d.api();
          await oneAfterAnother(targets, (m) => api.uninstallMod(m));
          d.clearMultiSelection();
          d.setSelectedMod(null);
          void d.rescanMods();
          d.showToast(d.t('app.toast.batchUninstalled', { count: targets.length }));
        })();
      },
    });
  }

  async function switchVersion(target: ModInfo, group: ModEntry): Promise<void> {
    const api = d.api();
    let disabledOne = false;
    for (const m of group._groupList ?? []) {
      if (m.instanceKey === target.instanceKey || !m.enabled) continue;
      let r: ModResult;
      try {
        r = await api.toggleMod(m);
      } catch (e) {
        d.showToast(String(e), 'error');
        return;
      }
      disabledOne = true;
      if (isResult(r) && !r.success) {
        d.showToast(String(r.error ?? ''), 'error');
        return;
      }
    }
    if (!target.enabled) {
      try {
        const r: ModResult = await api.toggleMod(target);
        if (isResult(r) && r.success) takeList(r);
        else d.showToast(String(isResult(r) ? (r.error ?? '') : r), 'error');
      } catch (e) {
        d.showToast(String(e), 'error');
      }
    } else if (disabledOne) {
      void d.rescanMods();
    }
    d.setSelectedMod(target);
  }

  async function writeProfiles(next: ProfileSet): Promise<boolean> {
    try {
      const r: { success?: boolean; error?: string | null } = await d.api().saveProfiles(next);
      if (r && r.success === false) {
        d.showToast(localizeError(r.error), 'error');
        return false;
      }
      return true;
    } catch (e) {
      d.showToast(localizeError(e), 'error');
      return false;
    }
  }

  /** Saves the current state under the trimmed name; resolves true when it was written. A set that could not be
   * written is still kept for this run, and the error shows. */
  async function saveProfile(typed: string): Promise<boolean> {
    const name = typed.trim();
    if (!name) return false;
    const set = Object.assign(Object.create(null) as ProfileSet, d.profiles());
    set[name] = { snapshot: takeSnapshot(d.mods()), savedAt: new Date().toISOString() };
    const written = await writeProfiles(set);
    d.setProfiles(set);
    if (written) d.showToast(d.t('app.profile.saved', { name }));
    return written;
  }

  function applyProfile(name: string): void {
    const profile = d.profiles()[name];
    if (!profile) return;
    const changes = profileChanges(d.mods(), profile.snapshot);
    d.openConfirm({
      title: d.t('app.dialog.applyProfile', { name }),
      message:
        changes.length > 0
          ? d.t('app.dialog.applyProfileChanges', { count: changes.length })
          : d.t('app.dialog.applyProfileNoop'),
      danger: false,
      onConfirm: () => {
        d.closeConfirm();
        void (async () => {
          const api = d.api();
          await oneAfterAnother(changes, (m) => api.toggleMod(m));
          void d.rescanMods();
          d.closeProfilesMenu();
          d.showToast(d.t('app.profile.applied', { name }));
        })();
      },
    });
  }

  async function deleteProfile(name: string): Promise<void> {
    const set = withoutKey(d.profiles(), name);
    const written = await writeProfiles(set);
    d.setProfiles(set);
    if (written) d.showToast(d.t('app.profile.deleted', { name }));
  }

  return {
    toggleEntry,
    confirmUninstall,
    uninstallEntry,
    installFromDialog,
    installDroppedPaths,
    runBackup,
    confirmRestore,
    batchToggle,
    confirmBatchUninstall,
    switchVersion,
    saveProfile,
    applyProfile,
    deleteProfile,
  };
}

export type ModActions = ReturnType<typeof createModActions>;
