// What every view of a mod shares: note keys, names, categories, dependencies, sizes, and the filtering, sorting
// and grouping that turn the full mod list into the entries the grid and the list show. No side effects here.

import { hasOwn } from './storage';
import type { ModInfo } from './records';
import type { NoteMap } from './types';

export type ModCategory = 'framework' | 'gameplay' | 'asset';
export type StatusFilter = 'all' | 'enabled' | 'disabled' | 'updates';
export type SortKey = 'name' | 'depIssues' | 'gameplay' | 'category' | 'size';
export const STATUS_FILTERS: readonly StatusFilter[] = ['all', 'enabled', 'disabled', 'updates'];
export const SORT_KEYS: readonly SortKey[] = ['name', 'depIssues', 'gameplay', 'category', 'size'];
export const AUTHOR_ALL = 'all';
export const AUTHOR_UNKNOWN = '__unknown__';

/** An entry that stands for several installed copies of one mod id. */
export interface ModEntry extends ModInfo {
  _isGroup?: boolean;
  _groupList?: ModInfo[];
}

export interface TranslationEntry {
  name?: string | null;
  desc?: string | null;
}
export type TranslationCache = Record<string, TranslationEntry>;

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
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

function enabledIds(allMods: readonly ModInfo[]): Set<string> {
  return listIndex(allMods).enabled;
}

export function missingDependencies(mod: ModInfo, allMods: readonly ModInfo[], enabled = enabledIds(allMods)): string[] {
  return dependenciesOf(mod).filter((d) => !enabled.has(d));
}

export function hasMissingDependencies(mod: ModInfo, allMods: readonly ModInfo[], enabled = enabledIds(allMods)): boolean {
  return missingDependencies(mod, allMods, enabled).length > 0;
}

export function formatSize(bytes: number | null | undefined): string {
  const n = typeof bytes === 'number' && Number.isFinite(bytes) ? bytes : 0;
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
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
  const collator = new Intl.Collator(language);
  return [...set].sort(collator.compare);
}

export interface ModFilter {
  search: string;
  status: StatusFilter;
  author: string;
  sort: SortKey;
  language: string;
}

const CATEGORY_RANK: Record<ModCategory, number> = { framework: 0, gameplay: 1, asset: 2 };

export function filterAndSortMods(allMods: readonly ModInfo[], notes: NoteMap, f: ModFilter): ModInfo[] {
  const needle = f.search.toLowerCase();
  const kept = allMods.filter((m) => {
    if (f.status === 'enabled' && !m.enabled) return false;
    if (f.status === 'disabled' && m.enabled) return false;
    if (f.status === 'updates' && m.nexus?.updateAvailable !== true) return false;
    if (f.author === AUTHOR_UNKNOWN) {
      if (authorOf(m) !== '') return false;
    } else if (f.author !== AUTHOR_ALL && authorOf(m) !== f.author) return false;
    if (needle) {
      const fields = [text(m.name), text(m.id), text(m.author), noteOf(m, notes)];
      if (!fields.some((s) => s.toLowerCase().includes(needle))) return false;
    }
    return true;
  });

  const collator = new Intl.Collator(f.language);
  const byName = (a: ModInfo, b: ModInfo) => collator.compare(text(a.name), text(b.name));
  // Array.prototype.sort is stable, so equal entries keep the back end's order.
  let first: ((m: ModInfo) => number) | null = null;
  if (f.sort === 'size') {
    return kept.sort((a, b) => (b.size ?? 0) - (a.size ?? 0));
  }
  if (f.sort === 'depIssues') {
    const enabled = enabledIds(allMods);
    first = (m) => (hasMissingDependencies(m, allMods, enabled) ? 0 : 1);
  } else if (f.sort === 'gameplay') {
    first = (m) => (m.affects_gameplay === true || m.has_dll === true ? 0 : 1);
  } else if (f.sort === 'category') {
    first = (m) => CATEGORY_RANK[modCategory(m, allMods)];
  }
  if (!first) return kept.sort(byName);
  const rank = new Map<ModInfo, number>();
  for (const m of kept) rank.set(m, first(m));
  return kept.sort((a, b) => rank.get(a)! - rank.get(b)! || byName(a, b));
}

/** One entry per mod id (else folder name), in the order of the groups' first members. */
export function groupModInstances(sorted: readonly ModInfo[]): ModEntry[] {
  const groups = new Map<string, ModInfo[]>();
  const order: ModInfo[][] = [];
  for (const m of sorted) {
    const key = text(m.id) || text(m.folderName);
    let g = groups.get(key);
    if (!g) {
      g = [];
      groups.set(key, g);
      order.push(g);
    }
    g.push(m);
  }
  return order.map((members) => {
    if (members.length === 1) return members[0];
    const shown = members.find((m) => m.enabled) ?? members.find((m) => m.isWorkshop) ?? members[0];
    return { ...shown, _isGroup: true, _groupList: members };
  });
}

/** The React key of an entry. */
export function entryKey(mod: ModInfo): string {
  return text(mod.instanceKey) || `${text(mod.id)}-${mod.enabled}-${text(mod.folderName)}`;
}

/** The member after the shown one in a group, wrapping from the last to the first. */
export function nextGroupMember(group: ModEntry): ModInfo | null {
  const list = group._groupList ?? [];
  if (list.length < 2) return null;
  const i = list.findIndex((m) => m.instanceKey === group.instanceKey);
  return list[(i + 1) % list.length];
}

/** The grouped entry that stands for the selected copy, else the copy itself. */
export function panelEntry(selected: ModInfo, grouped: readonly ModEntry[]): ModInfo {
  const id = text(selected.id);
  const folder = text(selected.folderName);
  return (
    grouped.find((e) => (id !== '' && text(e.id) === id) || (folder !== '' && text(e.folderName) === folder)) ?? selected
  );
}

// Profiles: name -> { snapshot: mod id -> enabled, savedAt }.
export interface Profile {
  snapshot: Record<string, boolean>;
  savedAt: string;
}
export type ProfileSet = Record<string, Profile>;

/** The profiles as the page uses them; anything that is not an object of profiles gives none. */
export function readProfileSet(value: unknown): ProfileSet {
  const out = Object.create(null) as ProfileSet;
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return out;
  for (const [name, p] of Object.entries(value as Record<string, unknown>)) {
    if (typeof p !== 'object' || p === null) continue;
    const snap = (p as { snapshot?: unknown }).snapshot;
    const snapshot = Object.create(null) as Record<string, boolean>;
    if (typeof snap === 'object' && snap !== null && !Array.isArray(snap)) {
      for (const [id, on] of Object.entries(snap as Record<string, unknown>)) if (typeof on === 'boolean') snapshot[id] = on;
    }
    out[name] = { snapshot, savedAt: text((p as { savedAt?: unknown }).savedAt) };
  }
  return out;
}

/** Each mod id mapped to its enabled state; the last copy of an id wins. */
export function takeSnapshot(allMods: readonly ModInfo[]): Record<string, boolean> {
  const snapshot = Object.create(null) as Record<string, boolean>;
  for (const m of allMods) if (typeof m.id === 'string') snapshot[m.id] = !!m.enabled;
  return snapshot;
}

/** The entries whose id has a value in the snapshot that differs from their state, in list order. */
export function profileChanges(allMods: readonly ModInfo[], snapshot: Record<string, boolean>): ModInfo[] {
  return allMods.filter((m) => typeof m.id === 'string' && hasOwn(snapshot, m.id) && snapshot[m.id] !== !!m.enabled);
}

export function withoutKey<V>(set: Record<string, V>, name: string): Record<string, V> {
  const out = Object.create(null) as Record<string, V>;
  for (const [k, v] of Object.entries(set)) if (k !== name) out[k] = v;
  return out;
}
