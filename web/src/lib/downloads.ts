// The downloads panel's entries: one per instanceKey, built only from the back end's download events and the
// player's clicks. Pure: the panel feeds it events, clicks and the clock.

import type { NexusDownloadProgress, NexusUpdateDone, NexusUpdateWaiting } from './events';
import { formatSize } from './format';
import type { ModInfo } from './records';

export type DownloadStage = 'waiting' | 'downloading' | 'paused' | 'extracting' | 'done' | 'error';

export interface DownloadEntry {
  instanceKey: string;
  name: string;
  createdAt: number;
  updatedAt: number;
  stage: DownloadStage;
  downloaded?: number;
  total?: number | null;
  fileName?: string;
  error?: string;
  retryable?: boolean;
}

export type DownloadEntries = Readonly<Record<string, DownloadEntry>>;

/** Errors that name no mod gather here; this entry cannot be retried. */
export const GLOBAL_KEY = '__global__';
/** The key of a job that installs a mod not present yet. */
export const FRESH_INSTALL_PREFIX = '__nxm_install_';

/** What an upsert needs besides the entries: the clock, the mod names, the fallback name of a fresh install. */
export interface UpsertContext {
  now: number;
  names: ReadonlyMap<string, string>;
  newModName: string;
}

export type DownloadAction =
  | { type: 'waiting'; payload: NexusUpdateWaiting }
  | { type: 'progress'; payload: NexusDownloadProgress }
  | { type: 'done'; payload: NexusUpdateDone }
  /** `error` is already in the page's language; `retryable` as the back end sent it. */
  | { type: 'error'; instanceKey?: string; error: string; retryable?: boolean }
  | { type: 'pause' | 'resume' | 'retry' | 'remove' | 'expire'; instanceKey: string }
  | { type: 'retryFailed'; instanceKey: string; error: string };

/** instanceKey → the mod's name, else the key. */
export function nameMap(mods: readonly ModInfo[]): Map<string, string> {
  const names = new Map<string, string>();
  for (const mod of mods) if (mod.instanceKey) names.set(mod.instanceKey, mod.name ?? mod.instanceKey);
  return names;
}

function upsert(entries: DownloadEntries, key: string, fields: Partial<DownloadEntry>, ctx: UpsertContext): DownloadEntries {
  if (!key) return entries;
  const previous = entries[key];
  const name =
    ctx.names.get(key) ??
    fields.name ??
    previous?.name ??
    (key.startsWith(FRESH_INSTALL_PREFIX) ? ctx.newModName : key);
  const merged = { ...previous, ...fields };
  const entry: DownloadEntry = {
    ...merged,
    stage: merged.stage ?? 'waiting',
    instanceKey: key,
    name,
    createdAt: previous?.createdAt ?? ctx.now,
    updatedAt: ctx.now,
  };
  return { ...entries, [key]: entry };
}

function without(entries: DownloadEntries, key: string): DownloadEntries {
  if (!(key in entries)) return entries;
  const rest = { ...entries };
  delete rest[key];
  return rest;
}

export function reduceDownloads(entries: DownloadEntries, action: DownloadAction, ctx: UpsertContext): DownloadEntries {
  switch (action.type) {
    case 'waiting': {
      const { instanceKey, stage, name } = action.payload;
      return upsert(entries, instanceKey, { stage: stage ?? 'waiting', ...(name !== undefined && { name }) }, ctx);
    }
    case 'progress': {
      const { instanceKey, downloaded, total, fileName } = action.payload;
      return upsert(entries, instanceKey, { stage: 'downloading', downloaded, total, fileName }, ctx);
    }
    case 'done':
      return upsert(entries, action.payload.instanceKey, { stage: 'done', fileName: action.payload.fileName }, ctx);
    case 'error': {
      const key = action.instanceKey || GLOBAL_KEY;
      return upsert(entries, key, { stage: 'error', error: action.error, retryable: action.retryable === true && key !== GLOBAL_KEY }, ctx);
    }
    case 'pause':
      return upsert(entries, action.instanceKey, { stage: 'paused' }, ctx);
    case 'resume':
      return upsert(entries, action.instanceKey, { stage: 'downloading' }, ctx);
    case 'retry':
      if (action.instanceKey === GLOBAL_KEY) return entries;
      return upsert(entries, action.instanceKey, { stage: 'waiting', error: undefined, retryable: false }, ctx);
    case 'retryFailed':
      return upsert(entries, action.instanceKey, { stage: 'error', error: action.error, retryable: false }, ctx);
    case 'remove':
      return without(entries, action.instanceKey);
    case 'expire':
      return entries[action.instanceKey]?.stage === 'done' ? without(entries, action.instanceKey) : entries;
  }
}

/** Entries oldest first. */
export function entriesInOrder(entries: DownloadEntries): DownloadEntry[] {
  return Object.values(entries).sort((a, b) => a.createdAt - b.createdAt);
}

export interface DownloadCounts {
  active: number;
  done: number;
  errors: number;
}

export function countEntries(entries: DownloadEntries): DownloadCounts {
  const counts = { active: 0, done: 0, errors: 0 };
  for (const e of Object.values(entries)) {
    if (e.stage === 'done') counts.done += 1;
    else if (e.stage === 'error') counts.errors += 1;
    else counts.active += 1;
  }
  return counts;
}

/** The bar's width in percent: a whole number, at most 100; none while the total is unknown. */
export function progressPercent(entry: DownloadEntry): number | null {
  if (typeof entry.total !== 'number' || entry.total <= 0) return null;
  return Math.min(100, Math.round(((entry.downloaded ?? 0) / entry.total) * 100));
}

/** A byte count for the panel; empty when there is none (0 is a count). */
export function formatDownloadSize(bytes: number | null | undefined): string {
  return bytes === null || bytes === undefined ? '' : formatSize(bytes);
}
