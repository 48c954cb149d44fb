// Page state kept in the web view's local storage. Every failure to read, parse or write is ignored.

import type { ModInfo } from './records';
import type { NoteMap } from './types';
import { isPlainObject, ownMap } from './values';

export const CACHED_MODS_KEY = 'asltmm.cachedMods';
export const NOTES_KEY = 'asltmm.notes';
export const DISPLAY_SETTINGS_KEY = 'asltmm.displaySettings';

export const DISPLAY_SWITCHES = [
  'showDescription',
  'showAuthor',
  'showTags',
  'showVersion',
  'showSize',
  'showNexusThumbnail',
  'showUpdateBadge',
] as const;
export type DisplaySwitch = (typeof DISPLAY_SWITCHES)[number];
export type DisplaySettings = Record<string, boolean>;

export const defaultDisplaySettings: Readonly<Record<DisplaySwitch, boolean>> = Object.freeze({
  showDescription: true,
  showAuthor: true,
  showTags: true,
  showVersion: true,
  showSize: true,
  showNexusThumbnail: true,
  showUpdateBadge: true,
});

/** A switch counts as on unless it is stored as false. */
export function isSwitchOn(settings: DisplaySettings, name: string): boolean {
  return !(Object.prototype.hasOwnProperty.call(settings, name) && settings[name] === false);
}

export function readRaw(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores the value as JSON; false when the storage refused it (full or unavailable). */
export function writeJson(key: string, value: unknown): boolean {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    // the value lives in memory only
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // unavailable storage holds nothing to remove
  }
}

function parse(raw: string | null): unknown {
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

export interface CachedModsStart {
  mods: ModInfo[];
  /** The key held a non-empty value. */
  hadCache: boolean;
}

export function loadCachedMods(): CachedModsStart {
  const raw = readRaw(CACHED_MODS_KEY);
  const hadCache = raw !== null && raw !== '';
  const v = parse(raw);
  return { mods: Array.isArray(v) ? (v as ModInfo[]) : [], hadCache };
}

export function loadNotes(): NoteMap {
  const v = parse(readRaw(NOTES_KEY));
  if (!isPlainObject(v)) return ownMap();
  return ownMap(Object.entries(v).filter((e): e is [string, string] => typeof e[1] === 'string'));
}

export function loadDisplaySettings(): DisplaySettings {
  const out: DisplaySettings = ownMap(Object.entries(defaultDisplaySettings));
  const v = parse(readRaw(DISPLAY_SETTINGS_KEY));
  if (isPlainObject(v)) {
    for (const [k, val] of Object.entries(v)) {
      if (typeof val === 'boolean') out[k] = val;
    }
  }
  return out;
}
