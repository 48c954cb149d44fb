// What the detail panel works out from a mod and the full list: the language tests of machine translation, the
// file location, the note, the dependency lines and the mods that depend on this one. No side effects here.

import type { ModInfo, TranslationCache, TranslationEntry } from '../../lib/records';
import type { NoteMap } from '../../lib/types';
import { hasOwn, isPlainObject, ownMap, textOf } from '../../lib/values';
import { enabledIds, noteKey } from './entries';

/** The longest note, in characters (Unicode scalar values, so an emoji is one). */
export const NOTE_MAX_CHARS = 30;

/** The text holds a CJK unified ideograph (U+4E00 to U+9FFF). */
export function hasChinese(text: string): boolean {
  return /[\u4e00-\u9fff]/.test(text);
}

/** Whether a text already reads in the UI language: Chinese for a zh language, anything without Chinese else. */
export function isInUiLanguage(text: string, language: string | null | undefined): boolean {
  if (!text) return true;
  const chinese = (language || '').toLowerCase().startsWith('zh');
  return chinese ? hasChinese(text) : !hasChinese(text);
}

/** The language a translation goes into: "zh-CN" for a zh UI language (and when none is set), else "en". */
export function translationTarget(language: string | null | undefined): 'zh-CN' | 'en' {
  return (language || 'zh-CN').toLowerCase().startsWith('zh') ? 'zh-CN' : 'en';
}

/** A translated text as the panel holds it: a non-empty text, else none. */
export function translatedText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The saved translation of a mod id; none for an absent entry, a bad map or a bad entry. */
export function savedTranslation(map: unknown, id: string): { name: string | null; desc: string | null } {
  if (!id || !isPlainObject(map) || !hasOwn(map, id)) return { name: null, desc: null };
  const entry = map[id];
  if (!isPlainObject(entry)) return { name: null, desc: null };
  return { name: translatedText(entry.name), desc: translatedText(entry.desc) };
}

/**
 * The loaded map with the mod's entry set. The other entries are kept (own keys only, so a key such as
 * "__proto__" is a plain key); a value that is no plain object counts as an empty map.
 */
export function withTranslation(loaded: unknown, id: string, entry: TranslationEntry): TranslationCache {
  const out = ownMap<TranslationEntry>();
  if (isPlainObject(loaded)) {
    for (const key of Object.keys(loaded)) out[key] = loaded[key] as TranslationEntry;
  }
  out[id] = entry;
  return out;
}

/** The first `max` characters of a text, counted as Unicode scalar values. */
export function clipChars(text: string, max = NOTE_MAX_CHARS): string {
  const chars = Array.from(text);
  return chars.length > max ? chars.slice(0, max).join('') : text;
}

/** The note map after saving a draft for the mod: the trimmed text under its note key, or the key gone. */
export function notesWithDraft(notes: NoteMap, mod: ModInfo, draft: string): NoteMap {
  const key = noteKey(mod);
  const out = ownMap<string>(Object.entries(notes));
  if (!key) return out;
  const text = draft.trim();
  if (text) out[key] = text;
  else delete out[key];
  return out;
}

/** What "show file location" opens: the folder of a folder mod, the first file of a single-file mod. */
export function modLocation(mod: ModInfo): string {
  const path = textOf(mod.path);
  if (mod.isFolder) return path;
  const first = Array.isArray(mod.files) ? textOf(mod.files[0]) : '';
  return path && first ? `${path}/${first}` : path;
}

export interface DependencyLine {
  id: string;
  /** The name of the first entry with this id, else the id. */
  label: string;
  /** The first entry with this id; none when no entry has it. */
  target: ModInfo | null;
  /** No enabled entry carries the id. */
  missing: boolean;
}

/** One line per listed dependency, in list order. */
export function dependencyLines(mod: ModInfo, allMods: readonly ModInfo[]): DependencyLine[] {
  const deps = Array.isArray(mod.dependencies) ? mod.dependencies.filter((d): d is string => typeof d === 'string') : [];
  const enabled = enabledIds(allMods);
  return deps.map((id) => {
    const target = allMods.find((m) => m.id === id) ?? null;
    return { id, label: textOf(target?.name) || id, target, missing: !enabled.has(id) };
  });
}

/** The enabled mods that list this mod's id among their dependencies. */
export function dependentMods(mod: ModInfo, allMods: readonly ModInfo[]): ModInfo[] {
  const id = textOf(mod.id);
  if (!id) return [];
  return allMods.filter((m) => m.enabled && Array.isArray(m.dependencies) && m.dependencies.includes(id));
}

export type FileKind = 'code' | 'json' | 'other';

/** The icon a file gets in the file list. */
export function fileKind(name: string): FileKind {
  if (name.endsWith('.dll')) return 'code';
  if (name.endsWith('.json')) return 'json';
  return 'other';
}
