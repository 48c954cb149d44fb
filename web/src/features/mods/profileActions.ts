// The profile menu's actions: save the current state under a name, apply a saved profile, delete one. The whole
// set is written back on every change; a set that could not be written is still kept for this run.

import type { Api } from '../../lib/bridge';
import { localizeError } from '../../lib/errors';
import type { ModInfo, ProfileSet } from '../../lib/records';
import type { ConfirmRequest, ShowToast } from '../../lib/types';
import { profileChanges, takeSnapshot, withoutKey } from './profiles';
import { runBatch, showBatchOutcome } from './results';

export interface ProfileActionDeps {
  api: () => Api;
  t: (key: string, values?: Record<string, unknown>) => string;
  showToast: ShowToast;
  openConfirm: (req: ConfirmRequest) => void;
  closeConfirm: () => void;
  rescanMods: () => Promise<void>;
  /** The current full mod list. */
  mods: () => ModInfo[];
  profiles: () => ProfileSet;
  setProfiles: (set: ProfileSet) => void;
  closeProfilesMenu: () => void;
}

export function createProfileActions(d: ProfileActionDeps) {
  async function writeProfiles(next: ProfileSet): Promise<boolean> {
    try {
      const r = await d.api().saveProfiles(next);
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
          const outcome = await runBatch(changes, (m) => api.toggleMod(m));
          void d.rescanMods();
          d.closeProfilesMenu();
          showBatchOutcome(d, outcome, d.t('app.profile.applied', { name }));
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

  return { saveProfile, applyProfile, deleteProfile };
}

export type ProfileActions = ReturnType<typeof createProfileActions>;
