import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18next from 'i18next';
import {
  SUPPORTED_LANGUAGES,
  changeLanguage,
  currentLanguage,
  exists,
  i18n,
  i18nOptions,
  initialLanguage,
  normalizeLanguage,
  resolveLanguage,
  t,
  tables,
} from '../src/i18n';

function flatten(obj: Record<string, unknown>, prefix = ''): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  for (const [k, v] of Object.entries(obj)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === 'string') out.push([key, v]);
    else out.push(...flatten(v as Record<string, unknown>, key));
  }
  return out;
}

const en = flatten(tables['en-US'] as unknown as Record<string, unknown>);
const zh = flatten(tables['zh-CN'] as unknown as Record<string, unknown>);

describe('text tables', () => {
  // The program runs on Linux desktops: a text that names Windows' file manager, its administrator rights or
  // Windows-only mod managers tells the player to do what cannot be done here.
  it('name no Windows things', () => {
    const windowsWords = /Explorer|administrator|Vortex|NMM|registry|资源管理器|管理员|注册表/;
    expect([...en, ...zh].filter(([, text]) => windowsWords.test(text)).map(([key, text]) => `${key}: ${text}`)).toEqual([]);
  });

  it('hold the same 481 keys in the same order', () => {
    expect(en.length).toBe(481);
    expect(zh.map((e) => e[0])).toEqual(en.map((e) => e[0]));
  });

  it('have the sections in order with their key counts', () => {
    const counts = Object.entries(tables['en-US']).map(([s, v]) => [s, flatten(v as Record<string, unknown>).length]);
    expect(counts).toEqual([
      ['common', 25], ['titleBar', 3], ['sidebar', 16], ['settings', 90], ['modCard', 21], ['modDetail', 36],
      ['nexus', 28], ['profile', 11], ['save', 40], ['log', 12], ['adopt', 19], ['batchBind', 15],
      ['download', 16], ['app', 110], ['backendError', 15], ['crash', 24],
    ]);
  });

  it('nest at most section, group, key', () => {
    for (const [key] of en) {
      if (key.startsWith('crash.')) continue; // group names are the crash patterns themselves
      expect(key.split('.').length).toBeLessThanOrEqual(3);
    }
  });

  it('use the same placeholders in both languages, and no empty text', () => {
    const ph = (s: string) => [...s.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
    zh.forEach(([key, text], i) => {
      expect(ph(text), key).toEqual(ph(en[i][1]));
      expect(text.length, key).toBeGreaterThan(0);
      expect(en[i][1].length, key).toBeGreaterThan(0);
    });
  });

  it('carry bold markup only in the two texts that render it', () => {
    const withMarkup = en.filter(([, v]) => v.includes('<b>')).map(([k]) => k);
    expect(withMarkup).toEqual(['settings.notes.summary', 'nexus.browserAuthHint']);
  });

  it.each([
    ['common.listSep', ', ', '、'],
    ['app.joiner', ', ', '、'],
    ['sidebar.modsEnabledOf', '{{enabled}}/{{total}} mods enabled', '{{enabled}}/{{total}} MOD 已启用'],
    ['app.troubleHint', 'Issues? Check the sidebar "Game Logs" for crash analysis', '遇到问题？查看侧边栏「游戏日志」获取崩溃分析'],
    ['settings.notes.summary', '<b>{{count}}</b> mod(s) have notes', '已为 <b>{{count}}</b> 个 MOD 添加备注'],
    ['backendError.MOD_NOT_FOUND', 'Mod not found: {{key}}', '找不到 mod: {{key}}'],
    ['crash.FATAL.reason', 'Fatal error', '致命错误'],
    ['modCard.workshop', 'Workshop', '创意工坊'],
    ['modCard.local', 'Local', '本地'],
    ['modCard.switchVersion', 'Click to switch version', '点击切换版本'],
    ['modDetail.sourceVersion', 'Version source', '版本来源'],
    ['modDetail.workshop', 'Workshop version', '创意工坊版'],
    ['modDetail.local', 'Local version', '本地版'],
    ['modDetail.unsubscribe', 'Unsubscribe', '取消订阅'],
    ['app.loadingMods', 'Scanning and loading mods...', '正在扫描并加载 Mod...'],
    ['app.loadingModsHint', 'This may take a few seconds', '这可能需要几秒钟的时间'],
    ['app.toast.batchFailed', '{{done}} · {{count}} failed: {{error}}', '{{done}} · {{count}} 个失败：{{error}}'],
  ])('%s reads as given', (key, enText, zhText) => {
    expect(Object.fromEntries(en)[key]).toBe(enText);
    expect(Object.fromEntries(zh)[key]).toBe(zhText);
  });
});

describe('keys used by the page', () => {
  const SECTIONS = Object.keys(tables['en-US']).join('|');

  function sources(dir: string): string[] {
    return readdirSync(dir).flatMap((f) => {
      const p = join(dir, f);
      if (statSync(p).isDirectory()) return f === 'i18n' ? [] : sources(p);
      return /\.(ts|tsx)$/.test(f) ? [p] : [];
    });
  }

  it('exist in both tables', () => {
    const keys = new Set(en.map((e) => e[0]));
    const re = new RegExp(`['"\`]((?:${SECTIONS})\\.[A-Za-z0-9_.]+)['"\`]`, 'g');
    const used: string[] = [];
    for (const file of sources(join(__dirname, '..', 'src'))) {
      for (const m of readFileSync(file, 'utf8').matchAll(re)) used.push(m[1]);
    }
    expect(used.length).toBeGreaterThan(20);
    const missing = used.filter((k) => !keys.has(k));
    expect(missing).toEqual([]);
  });

  it('are the only texts in Chinese, apart from the back-end messages the error texts match and console lines', () => {
    const cjk = /[\u4e00-\u9fff]/;
    const found: string[] = [];
    for (const file of sources(join(__dirname, '..', 'src'))) {
      if (file.endsWith(join('lib', 'errors.ts')) || file.endsWith(join('lib', 'backendMessages.ts'))) continue;
      readFileSync(file, 'utf8')
        .split('\n')
        .forEach((line, i) => {
          if (cjk.test(line) && !/console\.(warn|error|log)\(/.test(line)) found.push(`${file}:${i + 1}: ${line.trim()}`);
        });
    }
    expect(found).toEqual([]);
  });
});

describe('normalizeLanguage and resolveLanguage', () => {
  it.each([
    [undefined, 'en-US'],
    [null, 'en-US'],
    ['', 'en-US'],
    ['zh', 'zh-CN'],
    ['zh-TW', 'zh-CN'],
    ['ZH_hans', 'zh-CN'],
    ['zh_CN', 'zh-CN'],
    ['en-GB', 'en-US'],
    ['de-DE', 'en-US'],
    ['fr', 'en-US'],
    ['xzh', 'en-US'],
  ])('normalizeLanguage(%j) is %s', (v, want) => {
    expect(normalizeLanguage(v)).toBe(want);
  });

  it.each([
    ['zh-CN', 'zh-CN'],
    ['en-US', 'en-US'],
    ['zh-TW', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['ZH-hk', 'zh-CN'],
    ['ja-JP', 'en-US'],
    ['', 'en-US'],
    ['zhx', 'en-US'],
  ])('resolveLanguage(%j) is %s', (v, want) => {
    expect(resolveLanguage(v)).toBe(want);
  });
});

describe('initial language', () => {
  const nav = Object.getOwnPropertyDescriptor(window.navigator, 'language');
  const setNav = (v: string) => Object.defineProperty(window.navigator, 'language', { value: v, configurable: true });
  afterEach(() => {
    localStorage.clear();
    if (nav) Object.defineProperty(window.navigator, 'language', nav);
    else delete (window.navigator as { language?: string }).language;
  });

  it.each([
    ['zh-TW', 'en-US', 'zh-CN'],
    ['ZH_hans', 'en-US', 'zh-CN'],
    ['en-GB', 'zh-CN', 'en-US'],
    ['de-DE', 'zh-CN', 'en-US'],
    [null, 'zh-CN', 'zh-CN'],
    [null, 'fr-FR', 'en-US'],
    ['', 'zh-CN', 'zh-CN'],
  ])('stored %j with web view language %s starts in %s', (stored, webView, want) => {
    if (stored !== null) localStorage.setItem('aslt-lang', stored);
    setNav(webView);
    expect(initialLanguage()).toBe(want);
  });

  it('treats unreadable storage as no stored choice', () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    setNav('zh-CN');
    expect(initialLanguage()).toBe('zh-CN');
    spy.mockRestore();
  });
});

describe('lookup and switching', () => {
  beforeEach(async () => {
    await changeLanguage('en-US');
    localStorage.clear();
  });
  afterEach(async () => {
    await changeLanguage('en-US');
    localStorage.clear();
  });

  it('falls back to en-US, then to the default text, then to the key', async () => {
    i18n.addResource('en-US', 'translation', 'common.onlyInEnglish', 'Only English');
    await changeLanguage('zh-CN');
    expect(t('common.onlyInEnglish')).toBe('Only English');
    expect(t('common.nowhere', {}, '正在扫描并加载 Mod...')).toBe('正在扫描并加载 Mod...');
    expect(t('common.nowhere')).toBe('common.nowhere');
    expect(exists('common.onlyInEnglish')).toBe(true);
    expect(exists('common.nowhere')).toBe(false);
    expect(exists('common.cancel')).toBe(true);
  });

  it('fills placeholders with values as they are, markup included', () => {
    expect(t('sidebar.modsEnabledOf', { enabled: 2, total: 5 })).toBe('2/5 mods enabled');
    expect(t('app.dialog.uninstall', { name: '<b>&"x"</b>' })).toBe('Uninstall <b>&"x"</b>');
  });

  it('answers every plain lookup as i18next itself does, in both languages and through the bound t', async () => {
    const keys = [...en.map(([k]) => k), 'common', 'common.nowhere', 'nowhere.at.all', ''];
    for (const lng of SUPPORTED_LANGUAGES) {
      const plain = i18next.createInstance();
      await plain.init(i18nOptions(lng));
      await changeLanguage(lng);
      const bound = i18n.getFixedT(null, 'translation');
      for (const key of keys) {
        const expected = plain.t(key);
        expect([key, t(key)]).toEqual([key, expected]);
        expect([key, bound(key)]).toEqual([key, expected]);
        expect([key, i18n.t(key, { lng: 'en-US' })]).toEqual([key, plain.t(key, { lng: 'en-US' })]);
      }
    }
  });

  it('reads a text added to a table after the start', async () => {
    expect(t('common.cancel')).toBe('Cancel');
    i18n.addResource('en-US', 'translation', 'common.cancel', 'Stop');
    expect(i18n.getFixedT(null, 'translation')('common.cancel')).toBe('Stop');
    await changeLanguage('zh-CN');
    expect(t('common.cancel')).toBe('取消');
    i18n.addResource('en-US', 'translation', 'common.cancel', 'Cancel');
  });

  it('switches language, resolves the code and stores it', async () => {
    expect(await changeLanguage('zh-TW')).toBe('zh-CN');
    expect(currentLanguage()).toBe('zh-CN');
    expect(t('common.cancel')).toBe('取消');
    expect(localStorage.getItem('aslt-lang')).toBe('zh-CN');
    expect(await changeLanguage('de')).toBe('en-US');
    expect(localStorage.getItem('aslt-lang')).toBe('en-US');
    expect(t('common.cancel')).toBe('Cancel');
  });
});
