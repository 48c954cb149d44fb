// Versions of Nexus mods whose update the user chose to ignore, keyed by Nexus mod id.

import type { ModInfo, NexusBinding } from './records';
import { readRaw, writeJson } from './storage';
import { hasOwn, ownMap } from './values';

export const IGNORED_UPDATES_KEY = 'asltmm.ignoredUpdates';

export interface IgnoredVersion {
  fileId: number | null;
  version: string | null;
}
export type IgnoredUpdates = Record<string, IgnoredVersion>;

export function loadIgnoredUpdates(): IgnoredUpdates {
  const raw = readRaw(IGNORED_UPDATES_KEY);
  if (raw === null) return ownMap();
  try {
    const v = JSON.parse(raw);
    if (typeof v !== 'object' || v === null || Array.isArray(v)) return ownMap();
    return ownMap(Object.entries(v as Record<string, IgnoredVersion>));
  } catch {
    return ownMap();
  }
}

export function saveIgnoredUpdates(map: IgnoredUpdates | null | undefined): void {
  writeJson(IGNORED_UPDATES_KEY, map ?? {});
}

/**
 * The latest file id and version of a binding's page data. Without a latest version the mod info's version stands
 * in, as it does for the update itself and for the panel's texts: an update known only from it can be ignored too.
 */
export function latestVersionKey(binding: NexusBinding | null | undefined): IgnoredVersion {
  const cache = binding?.cache;
  const fileId = cache && typeof cache.latestFileId === 'number' ? cache.latestFileId : null;
  const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
  const version = text(cache?.latestVersion) ?? text(cache?.version);
  return { fileId, version };
}

export function isIgnoredUpdate(binding: NexusBinding | null | undefined, ignored: IgnoredUpdates): boolean {
  if (!binding || binding.modId === undefined || binding.modId === null) return false;
  const id = String(binding.modId);
  if (!hasOwn(ignored, id)) return false;
  const entry = ignored[id] ?? { fileId: null, version: null };
  const latest = latestVersionKey(binding);
  const entryFile = entry.fileId ?? null;
  if (entryFile !== null && latest.fileId !== null) return entryFile === latest.fileId;
  return !!entry.version && !!latest.version && entry.version === latest.version;
}

export function applyIgnoredUpdates(list: ModInfo[]): ModInfo[] {
  const ignored = loadIgnoredUpdates();
  return list.map((mod) => {
    const nexus = mod?.nexus;
    if (nexus && nexus.updateAvailable === true && isIgnoredUpdate(nexus, ignored)) {
      return { ...mod, nexus: { ...nexus, updateAvailable: false, ignoredUpdate: true } };
    }
    return mod;
  });
}
