// The page's texts: two compiled-in tables, the start-up language choice and switching.

import i18next, { type InitOptions, type TOptions } from 'i18next';
import { initReactI18next } from 'react-i18next';
import enUS from './en-US';
import zhCN from './zh-CN';

export const SUPPORTED_LANGUAGES = ['zh-CN', 'en-US'] as const;
export type Language = (typeof SUPPORTED_LANGUAGES)[number];
export const FALLBACK_LANGUAGE: Language = 'en-US';
export const LANG_STORAGE_KEY = 'aslt-lang';

export const tables = { 'en-US': enUS, 'zh-CN': zhCN } as const;

/** Any language code to one of the two the page speaks. */
export function normalizeLanguage(value: unknown): Language {
  if (value === undefined || value === null || value === '') return 'en-US';
  const code = String(value).toLowerCase().replace('_', '-');
  return code.startsWith('zh') ? 'zh-CN' : 'en-US';
}

/** An exact supported code stays; any zh code gives zh-CN; anything else en-US. */
export function resolveLanguage(code: unknown): Language {
  if (typeof code === 'string' && (SUPPORTED_LANGUAGES as readonly string[]).includes(code)) return code as Language;
  const s = typeof code === 'string' ? code : code === undefined || code === null ? '' : String(code);
  const primary = s.toLowerCase().replace('_', '-').split('-')[0];
  return primary === 'zh' ? 'zh-CN' : 'en-US';
}

function readStoredLanguage(): string | null {
  try {
    const v = window.localStorage.getItem(LANG_STORAGE_KEY);
    return v ? v : null;
  } catch {
    return null;
  }
}

/** The web view's own language, or null when it reports none. */
export function webViewLanguage(): string | null {
  try {
    const l = typeof navigator !== 'undefined' ? navigator.language : '';
    return l ? l : null;
  } catch {
    return null;
  }
}

export function initialLanguage(): Language {
  const stored = readStoredLanguage();
  if (stored) return normalizeLanguage(stored);
  const nav = webViewLanguage();
  if (nav) return normalizeLanguage(nav);
  return 'en-US';
}

export const i18n = i18next.createInstance();

let initialised = false;

/** The text system's options: both tables compiled in, ready without waiting. */
export function i18nOptions(lng: Language): InitOptions {
  return {
    resources: {
      'en-US': { translation: enUS },
      'zh-CN': { translation: zhCN },
    },
    lng,
    fallbackLng: FALLBACK_LANGUAGE,
    supportedLngs: [...SUPPORTED_LANGUAGES],
    load: 'currentOnly',
    initAsync: false,
    keySeparator: '.',
    nsSeparator: false,
    returnNull: false,
    returnEmptyString: true,
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
  };
}

/** Prepares the text system synchronously; the first render already has its language. */
export function initI18n(lng: Language = initialLanguage()): typeof i18n {
  if (initialised) return i18n;
  initialised = true;
  i18n.use(initReactI18next).init(i18nOptions(lng));
  answerPlainLookupsFromTables();
  return i18n;
}

// Options that a plain lookup carries: the ones react-i18next's bound `t` adds, with nothing of the caller's.
const PLAIN_OPTION_KEYS = new Set(['lng', 'lngs', 'ns', 'keyPrefix']);

function isPlainLookup(key: unknown, opts: unknown, rest: unknown[]): key is string {
  if (typeof key !== 'string' || rest.length > 0) return false;
  if (opts === undefined) return true;
  if (opts === null || typeof opts !== 'object') return false;
  for (const [name, value] of Object.entries(opts)) {
    if (!PLAIN_OPTION_KEYS.has(name)) return false;
    if ((name === 'keyPrefix' || name === 'lngs') && value) return false;
    if (name === 'lng' && value !== undefined && !(SUPPORTED_LANGUAGES as readonly unknown[]).includes(value)) return false;
    if (name === 'ns' && value !== undefined && value !== 'translation' && !(Array.isArray(value) && value.length === 1 && value[0] === 'translation'))
      return false;
  }
  return true;
}

// The stored text of a key in a language's table, or undefined where the table has none or i18next must work on it
// (placeholders, nested lookups, a group instead of a text).
function storedText(lng: string, key: string): string | undefined | null {
  let node: unknown = i18n.getResourceBundle(lng, 'translation');
  for (const part of key.split('.')) {
    if (node === null || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, part)) return undefined;
    node = (node as Record<string, unknown>)[part];
  }
  if (typeof node !== 'string') return null;
  return node.includes('{{') || node.includes('$t(') ? null : node;
}

// i18next works out the language's fallbacks, interpolation and nesting on every call, which made the first screen's
// hundred-odd lookups a large part of its first render. A plain lookup (no values, no default, no other option) of a
// text without placeholders is answered from the tables themselves, as i18next would answer it: the language's text,
// else en-US's; everything else, and every key that neither table holds, still goes to i18next.
function answerPlainLookupsFromTables() {
  const translate = i18n.t.bind(i18n) as unknown as (...args: unknown[]) => unknown;
  i18n.t = ((key: unknown, opts?: unknown, ...rest: unknown[]) => {
    if (isPlainLookup(key, opts, rest)) {
      const lng = String((opts as { lng?: unknown } | undefined)?.lng || i18n.language);
      if (!(SUPPORTED_LANGUAGES as readonly string[]).includes(lng)) return translate(key, opts, ...rest);
      for (const code of lng === FALLBACK_LANGUAGE ? [lng] : [lng, FALLBACK_LANGUAGE]) {
        const text = storedText(code, key);
        if (text === null) break;
        if (text !== undefined) return text;
      }
    }
    return translate(key, opts, ...rest);
  }) as unknown as typeof i18n.t;
}

/** Text of a key in the current language, else en-US, else the default text, else the key. */
export function t(key: string, values?: Record<string, unknown>, defaultText?: string): string {
  const opts: TOptions = { ...(values ?? {}) };
  if (defaultText !== undefined) opts.defaultValue = defaultText;
  return i18n.t(key, opts) as string;
}

export function exists(key: string): boolean {
  return i18n.exists(key);
}

export function currentLanguage(): Language {
  return resolveLanguage(i18n.language);
}

export async function changeLanguage(code: unknown): Promise<Language> {
  const lng = resolveLanguage(code);
  await i18n.changeLanguage(lng);
  try {
    window.localStorage.setItem(LANG_STORAGE_KEY, lng);
  } catch {
    // storage unavailable: the choice lasts for this run only
  }
  return lng;
}
