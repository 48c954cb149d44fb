// Profiles of enabled mods: what a saved profile holds and what applying it changes. No side effects here.

import type { ModInfo } from '../../lib/records';
import { hasOwn } from '../../lib/values';

/** Each mod id mapped to its enabled state: a mod is enabled when any of its installed copies is. */
export function takeSnapshot(allMods: readonly ModInfo[]): Record<string, boolean> {
  const snapshot = Object.create(null) as Record<string, boolean>;
  for (const m of allMods) if (typeof m.id === 'string') snapshot[m.id] = snapshot[m.id] === true || !!m.enabled;
  return snapshot;
}

/**
 * The entries to toggle, in list order, so that each mod of the snapshot gets its saved state. A mod whose state
 * (any copy enabled) already matches is left alone; switching one off toggles each enabled copy; switching one on
 * toggles its first copy only, as one enabled copy per mod is the rule.
 */
export function profileChanges(allMods: readonly ModInfo[], snapshot: Record<string, boolean>): ModInfo[] {
  const current = takeSnapshot(allMods);
  const enabling = new Set<string>();
  return allMods.filter((m) => {
    const id = m.id;
    if (typeof id !== 'string' || !hasOwn(snapshot, id) || snapshot[id] === current[id]) return false;
    if (!snapshot[id]) return !!m.enabled;
    if (enabling.has(id)) return false;
    enabling.add(id);
    return true;
  });
}

export function withoutKey<V>(set: Record<string, V>, name: string): Record<string, V> {
  const out = Object.create(null) as Record<string, V>;
  for (const [k, v] of Object.entries(set)) if (k !== name) out[k] = v;
  return out;
}
