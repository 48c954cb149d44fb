// The page's texts: two compiled-in tables, the start-up language choice and switching.

import i18next, { type TOptions } from 'i18next';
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

/** Prepares the text system synchronously; the first render already has its language. */
export function initI18n(lng: Language = initialLanguage()): typeof i18n {
  if (initialised) return i18n;
  initialised = true;
  i18n.use(initReactI18next).init({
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
  });
  return i18n;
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
