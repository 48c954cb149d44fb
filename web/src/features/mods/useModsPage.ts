import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ModInfo, ProfileSet } from '../../lib/records';
import type { ConfirmRequest, ShowToast } from '../../lib/types';
import { autoBindNewMods } from '../nexus/autoBind';
import { createModActions } from './modActions';
import { initialModsUi, type ModsUi } from './modsUi';
import { createProfileActions } from './profileActions';

export interface ModsPageDeps {
  showToast: ShowToast;
  openConfirm: (req: ConfirmRequest) => void;
  closeConfirm: () => void;
  mods: ModInfo[];
  applyModList: (list: unknown) => void;
  rescanMods: () => Promise<void>;
  setSelectedMod: (mod: ModInfo | null) => void;
  profiles: ProfileSet;
  setProfiles: (set: ProfileSet) => void;
}

/** The Mods page's state that outlives the page (filters, view, ticks, the profiles menu) and its actions. */
export function useModsPage(d: ModsPageDeps) {
  const { t } = useTranslation();
  const [ui, setUiState] = useState<ModsUi>(initialModsUi);
  const [profilesMenuOpen, setProfilesMenuOpen] = useState(false);
  const setUi = useCallback((patch: Partial<ModsUi>) => setUiState((prev) => ({ ...prev, ...patch })), []);

  // The actions read the newest state through refs, so that one object serves every render.
  const live = useRef({ mods: d.mods, ui, profiles: d.profiles });
  live.current = { mods: d.mods, ui, profiles: d.profiles };
  const { showToast, openConfirm, closeConfirm, applyModList, rescanMods, setSelectedMod, setProfiles } = d;
  const { actions, profileActions } = useMemo(() => {
    const common = {
      api: () => window.api,
      t: (key: string, values?: Record<string, unknown>) => t(key, values),
      showToast,
      openConfirm,
      closeConfirm,
      rescanMods,
      mods: () => live.current.mods,
    };
    return {
      actions: createModActions({
        ...common,
        applyModList,
        multiSelection: () => live.current.ui.multi,
        clearMultiSelection: () => setUi({ multi: new Set() }),
        setSelectedMod,
        autoBindNewMods: (before, after) => void autoBindNewMods(common, before, after),
      }),
      profileActions: createProfileActions({
        ...common,
        profiles: () => live.current.profiles,
        setProfiles: (set) => {
          live.current.profiles = set;
          setProfiles(set);
        },
        closeProfilesMenu: () => setProfilesMenuOpen(false),
      }),
    };
  }, [applyModList, closeConfirm, openConfirm, rescanMods, setProfiles, setSelectedMod, setUi, showToast, t]);

  return { ui, setUi, profilesMenuOpen, setProfilesMenuOpen, actions, profileActions };
}
