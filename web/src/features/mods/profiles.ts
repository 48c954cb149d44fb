// Profiles of enabled mods: what a saved profile holds and what applying it changes. No side effects here.

import type { ModInfo } from '../../lib/records';
import { hasOwn } from '../../lib/values';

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
