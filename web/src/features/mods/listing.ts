// The filtering, sorting and grouping that turn the full mod list into the entries the grid and the list show.
// No side effects here.

import { collatorFor } from '../../lib/collation';
import type { ModInfo } from '../../lib/records';
import type { NoteMap } from '../../lib/types';
import { textOf as text } from '../../lib/values';
import { authorOf, enabledIds, hasMissingDependencies, modCategory, noteOf, type ModCategory, type ModEntry } from './entries';

export type StatusFilter = 'all' | 'enabled' | 'disabled' | 'updates';
export type SortKey = 'name' | 'depIssues' | 'gameplay' | 'category' | 'size';
export const STATUS_FILTERS: readonly StatusFilter[] = ['all', 'enabled', 'disabled', 'updates'];
export const SORT_KEYS: readonly SortKey[] = ['name', 'depIssues', 'gameplay', 'category', 'size'];
export const AUTHOR_ALL = 'all';
export const AUTHOR_UNKNOWN = '__unknown__';

export interface ModFilter {
  search: string;
  status: StatusFilter;
  author: string;
  sort: SortKey;
  language: string;
}

const CATEGORY_RANK: Record<ModCategory, number> = { framework: 0, gameplay: 1, asset: 2 };

/** What the search box looks through for each mod, lower-cased once per list and notes. */
export type SearchKeys = ReadonlyMap<ModInfo, readonly string[]>;

export function searchKeys(allMods: readonly ModInfo[], notes: NoteMap): SearchKeys {
  const keys = new Map<ModInfo, string[]>();
  for (const m of allMods) keys.set(m, [text(m.name), text(m.id), text(m.author), noteOf(m, notes)].map((s) => s.toLowerCase()));
  return keys;
}

/**
 * The whole list in the order of the sort key; worked out once per list, sort and language, so that a keystroke
 * in the search box only filters. Array.prototype.sort is stable, so equal entries keep the back end's order, and
 * the kept part of a sorted list is in the order a sort of that part would give.
 */
export function sortMods(allMods: readonly ModInfo[], sort: SortKey, language: string): ModInfo[] {
  const list = [...allMods];
  if (list.length < 2) return list;
  if (sort === 'size') return list.sort((a, b) => (b.size ?? 0) - (a.size ?? 0));
  const collator = collatorFor(language);
  const names = new Map<ModInfo, string>();
  for (const m of list) names.set(m, text(m.name));
  const byName = (a: ModInfo, b: ModInfo) => collator.compare(names.get(a)!, names.get(b)!);
  let first: ((m: ModInfo) => number) | null = null;
  if (sort === 'depIssues') {
    const enabled = enabledIds(allMods);
    first = (m) => (hasMissingDependencies(m, allMods, enabled) ? 0 : 1);
  } else if (sort === 'gameplay') {
    first = (m) => (m.affects_gameplay === true || m.has_dll === true ? 0 : 1);
  } else if (sort === 'category') {
    first = (m) => CATEGORY_RANK[modCategory(m, allMods)];
  }
  if (!first) return list.sort(byName);
  const rank = new Map<ModInfo, number>();
  for (const m of list) rank.set(m, first(m));
  return list.sort((a, b) => rank.get(a)! - rank.get(b)! || byName(a, b));
}

/** The entries of a sorted list that pass the status and author filters and hold the search text. */
export function filterMods(sorted: readonly ModInfo[], keys: SearchKeys, f: Omit<ModFilter, 'sort' | 'language'>): ModInfo[] {
  const needle = f.search.toLowerCase();
  return sorted.filter((m) => {
    if (f.status === 'enabled' && !m.enabled) return false;
    if (f.status === 'disabled' && m.enabled) return false;
    if (f.status === 'updates' && m.nexus?.updateAvailable !== true) return false;
    if (f.author === AUTHOR_UNKNOWN) {
      if (authorOf(m) !== '') return false;
    } else if (f.author !== AUTHOR_ALL && authorOf(m) !== f.author) return false;
    if (needle && !keys.get(m)?.some((s) => s.includes(needle))) return false;
    return true;
  });
}

export function filterAndSortMods(allMods: readonly ModInfo[], notes: NoteMap, f: ModFilter): ModInfo[] {
  return filterMods(sortMods(allMods, f.sort, f.language), searchKeys(allMods, notes), f);
}

/**
 * One entry per mod id (else folder name), in the order of the groups' first members. A group entry of `previous`
 * whose copies are the same is taken over as it is, so that its card need not be drawn again.
 */
export function groupModInstances(sorted: readonly ModInfo[], previous: readonly ModEntry[] = []): ModEntry[] {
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
  const earlier = new Map<ModInfo, ModEntry>();
  for (const e of previous) if (e._isGroup && e._groupList?.length) earlier.set(e._groupList[0], e);
  return order.map((members) => {
    if (members.length === 1) return members[0];
    const before = earlier.get(members[0]);
    const list = before?._groupList;
    if (list && list.length === members.length && list.every((m, i) => m === members[i])) return before;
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
