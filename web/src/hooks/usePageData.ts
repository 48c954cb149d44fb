import { useCallback, useState } from 'react';
import { readProfileSet } from '../lib/pageData';
import type { ProfileSet } from '../lib/records';
import {
  DISPLAY_SETTINGS_KEY,
  NOTES_KEY,
  loadDisplaySettings,
  loadNotes,
  writeJson,
  type DisplaySettings,
} from '../lib/storage';
import type { NoteMap } from '../lib/types';

/**
 * The data the pages share: notes and display switches (kept in local storage, read before the first render) and
 * the profiles and translations (kept by the back end, read by `load`).
 */
export function usePageData() {
  const [start] = useState(() => ({ notes: loadNotes(), display: loadDisplaySettings() }));
  const [notes, setNotesState] = useState<NoteMap>(start.notes);
  const [displaySettings, setDisplayState] = useState<DisplaySettings>(start.display);
  const [profiles, setProfiles] = useState<ProfileSet>(() => readProfileSet({}));
  const [translations, setTranslations] = useState<unknown>({});

  const setNotes = useCallback((next: NoteMap) => {
    setNotesState(next);
    writeJson(NOTES_KEY, next);
  }, []);

  const setDisplaySettings = useCallback((next: DisplaySettings) => {
    setDisplayState(next);
    writeJson(DISPLAY_SETTINGS_KEY, next);
  }, []);

  /** Reads the translations again (after one was saved). */
  const reloadTranslations = useCallback(() => {
    window.api.loadTranslations().then((tr) => setTranslations(tr)).catch(() => {});
  }, []);

  /** Asks for the profiles and then the translations, without waiting for either. */
  const load = useCallback(() => {
    window.api.loadProfiles().then((p) => setProfiles(readProfileSet(p))).catch(() => {});
    reloadTranslations();
  }, [reloadTranslations]);

  return { notes, setNotes, displaySettings, setDisplaySettings, profiles, setProfiles, translations, reloadTranslations, load };
}
