// What every view of a mod shows: note keys, names, translations, categories, dependencies and authors.
// No side effects here.

import { collatorFor } from '../../lib/collation';
import type { ModInfo, TranslationEntry } from '../../lib/records';
import type { NoteMap } from '../../lib/types';
import { hasOwn, textOf as text } from '../../lib/values';

export type ModCategory = 'framework' | 'gameplay' | 'asset';

/** An entry that stands for several installed copies of one mod id. */
export interface ModEntry extends ModInfo {
  _isGroup?: boolean;
  _groupList?: ModInfo[];
}

export function noteKey(mod: ModInfo | null | undefined): string {
  if (!mod) return '';
  return text(mod.id) || text(mod.folderName) || text(mod.instanceKey);
}

export function noteOf(mod: ModInfo | null | undefined, notes: NoteMap | null | undefined): string {
  if (!mod || !notes) return '';
  const key = noteKey(mod);
  if (!key || !hasOwn(notes, key)) return '';
  return text(notes[key]).trim();
}

export function displayName(mod: ModInfo | null | undefined, notes: NoteMap | null | undefined, name?: string | null): string {
  const base = text(name) || text(mod?.name) || text(mod?.id);
  const note = noteOf(mod, notes);
  return note ? `(${note})${base}` : base;
}

/** The translation cache entry of a mod, looked up by its id. */
export function translationOf(mod: ModInfo, translations: unknown): TranslationEntry | null {
  const id = text(mod.id);
  if (!id || typeof translations !== 'object' || translations === null || Array.isArray(translations)) return null;
  if (!hasOwn(translations, id)) return null;
  const entry = (translations as Record<string, unknown>)[id];
  return typeof entry === 'object' && entry !== null ? (entry as TranslationEntry) : null;
}

export function translatedName(mod: ModInfo, translations: unknown): string {
  return text(translationOf(mod, translations)?.name) || text(mod.name);
}

export function translatedDescription(mod: ModInfo, translations: unknown): string {
  return text(translationOf(mod, translations)?.desc) || text(mod.description);
}

function dependenciesOf(mod: ModInfo): string[] {
  return Array.isArray(mod.dependencies) ? mod.dependencies.filter((d): d is string => typeof d === 'string') : [];
}

/** What every card asks of the full list, worked out once per list. */
interface ListIndex {
  enabled: Set<string>;
  /** For each id that some mod lists as a dependency: the distinct ids of the mods that list it. */
  requiredBy: Map<string, Set<string>>;
}
const indexes = new WeakMap<readonly ModInfo[], ListIndex>();

function listIndex(allMods: readonly ModInfo[]): ListIndex {
  let index = indexes.get(allMods);
  if (!index) {
    const enabled = new Set<string>();
    const requiredBy = new Map<string, Set<string>>();
    for (const m of allMods) {
      const id = text(m.id);
      if (m.enabled && id) enabled.add(id);
      for (const dep of dependenciesOf(m)) {
        let by = requiredBy.get(dep);
        if (!by) requiredBy.set(dep, (by = new Set()));
        by.add(id);
      }
    }
    index = { enabled, requiredBy };
    indexes.set(allMods, index);
  }
  return index;
}

export function modCategory(mod: ModInfo, allMods: readonly ModInfo[]): ModCategory {
  const id = text(mod.id);
  const by = id ? listIndex(allMods).requiredBy.get(id) : undefined;
  // required by some mod other than itself
  if (by && (by.size > 1 || !by.has(id))) return 'framework';
  if (mod.affects_gameplay === true || mod.has_dll === true) return 'gameplay';
  return 'asset';
}

export function enabledIds(allMods: readonly ModInfo[]): Set<string> {
  return listIndex(allMods).enabled;
}

export function missingDependencies(mod: ModInfo, allMods: readonly ModInfo[], enabled = enabledIds(allMods)): string[] {
  return dependenciesOf(mod).filter((d) => !enabled.has(d));
}

export function hasMissingDependencies(mod: ModInfo, allMods: readonly ModInfo[], enabled = enabledIds(allMods)): boolean {
  return missingDependencies(mod, allMods, enabled).length > 0;
}

export function authorOf(mod: ModInfo): string {
  return text(mod.author).trim();
}

/** Every distinct non-empty trimmed author, in the language's order. */
export function authorOptions(allMods: readonly ModInfo[], language: string): string[] {
  const set = new Set<string>();
  for (const m of allMods) {
    const a = authorOf(m);
    if (a) set.add(a);
  }
  const authors = [...set];
  return authors.length < 2 ? authors : authors.sort(collatorFor(language).compare);
}
