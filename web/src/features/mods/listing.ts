// The filtering, sorting and grouping that turn the full mod list into the entries the grid and the list show.
// No side effects here.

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
