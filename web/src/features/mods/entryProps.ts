import type { DisplaySettings } from '../../lib/storage';
import type { ModInfo } from '../../lib/records';
import type { NoteMap } from '../../lib/types';
import type { ModEntry } from './entries';

/** What a card and a list row both take from the page. */
export interface ModEntryProps {
  mod: ModEntry;
  allMods: readonly ModInfo[];
  translations: unknown;
  notes: NoteMap;
  displaySettings: DisplaySettings;
  selected: boolean;
  onToggle: (mod: ModEntry) => void;
  onClick: (mod: ModEntry) => void;
}
