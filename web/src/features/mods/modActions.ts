// The actions on mods that the Mods page starts. Each calls the back end through `window.api`, shows its outcome
// as a toast and takes in the new list. Batch actions send their calls strictly one after another.

import { localizeBackendText } from '../../lib/backendMessages';
import type { Api } from '../../lib/bridge';
import type { ModInfo, ModResult } from '../../lib/records';
import type { ConfirmRequest } from '../../lib/types';
import type { ModEntry } from './entries';
import { createResultReporter, isResult, namesOf, runBatch, showBatchOutcome, type ResultDeps } from './results';

export interface ModActionDeps extends ResultDeps {
  api: () => Api;
  t: (key: string, values?: Record<string, unknown>) => string;
  openConfirm: (req: ConfirmRequest) => void;
  closeConfirm: () => void;
  /** The current full mod list. */
  mods: () => ModInfo[];
  multiSelection: () => ReadonlySet<string>;
  clearMultiSelection: () => void;
  setSelectedMod: (mod: ModInfo | null) => void;
  /** Links newly installed mods to Nexus Mods; started without waiting. */
  autoBindNewMods?: (before: ModInfo[], after: ModInfo[] | null | undefined) => void;
}

/** Backup and restore show a failure only when the reply names one (a dismissed dialog names none). */
const quietWithoutError = (r: unknown) => !(isResult(r) && r.error);

export function createModActions(d: ModActionDeps) {
  const { report, takeList } = createResultReporter(d);

  async function toggleEntry(mod: ModInfo): Promise<void> {
    const api = d.api();
    await report(
      async () => {
        if (!mod.enabled) {
          // one enabled copy per mod id: switch the other copy off first
          const other = d.mods().find((m) => m.id === mod.id && m.instanceKey !== mod.instanceKey && m.enabled);
          if (other) await api.toggleMod(other);
        }
        return api.toggleMod(mod);
      },
      () => d.t(mod.enabled ? 'app.toast.disabled' : 'app.toast.enabled', { name: mod.name }),
    );
  }

  async function uninstallEntry(mod: ModInfo): Promise<void> {
    await report(
      () => d.api().uninstallMod(mod),
      () => d.t('app.toast.uninstalled', { name: mod.name }),
    );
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

  /** An install from the file dialog says nothing when the dialog was dismissed; a drop always reports. */
  async function install(call: () => Promise<unknown>, showCancelled: boolean): Promise<void> {
    const before = d.mods();
    await report(call, (r) => d.t('app.toast.installed', { list: (r.installed ?? []).join(', ') }), {
      quiet: (r) => !showCancelled && isResult(r) && r.error === 'Cancelled',
      then: (r) => d.autoBindNewMods?.(before, r.mods),
    });
  }

  const installFromDialog = () => install(() => d.api().installMod(), false);
  const installDroppedPaths = (paths: string[]) => install(() => d.api().installDrop(paths), true);

  async function runBackup(): Promise<void> {
    await report(() => d.api().backupMods(), () => d.t('app.toast.backupDone'), {
      takeList: false,
      quiet: quietWithoutError,
    });
  }

  function confirmRestore(): void {
    d.openConfirm({
      title: d.t('app.dialog.restoreTitle'),
      message: d.t('app.dialog.restoreMsg'),
      danger: true,
      onConfirm: () => {
        d.closeConfirm();
        void report(() => d.api().restoreMods(), () => d.t('app.toast.restoreDone'), { quiet: quietWithoutError });
      },
    });
  }

  async function batchToggle(enable: boolean): Promise<void> {
    const selected = d.multiSelection();
    const targets = d.mods().filter((m) => m.instanceKey !== undefined && selected.has(m.instanceKey) && !!m.enabled !== enable);
    const api = d.api();
    const outcome = await runBatch(targets, (m) => api.toggleMod(m));
    d.clearMultiSelection();
    void d.rescanMods();
    const action = d.t(enable ? 'app.batchEnable' : 'app.batchDisable');
    showBatchOutcome(d, outcome, d.t('app.toast.batchToggled', { action, count: outcome.done }));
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
          const outcome = await runBatch(targets, (m) => api.uninstallMod(m));
          d.clearMultiSelection();
          d.setSelectedMod(null);
          void d.rescanMods();
          showBatchOutcome(d, outcome, d.t('app.toast.batchUninstalled', { count: outcome.done }));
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
        d.showToast(localizeBackendText(String(r.error ?? '')), 'error');
        return;
      }
    }
    if (!target.enabled) {
      try {
        const r: ModResult = await api.toggleMod(target);
        if (isResult(r) && r.success) takeList(r);
        else d.showToast(localizeBackendText(String(isResult(r) ? (r.error ?? '') : r)), 'error');
      } catch (e) {
        d.showToast(String(e), 'error');
      }
    } else if (disabledOne) {
      void d.rescanMods();
    }
    d.setSelectedMod(target);
  }

  return {
    rescanMods: d.rescanMods,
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
  };
}

export type ModActions = ReturnType<typeof createModActions>;
