import { render } from '@testing-library/react';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BoldText } from '../src/components/BoldText';
import { isInstallableDrop } from '../src/lib/drop';
import { applyIgnoredUpdates } from '../src/lib/ignoredUpdates';
import type { ModInfo } from '../src/lib/records';
import { fixture } from './fakeShell';
import { defaultDisplaySettings, loadCachedMods, loadDisplaySettings, loadNotes } from '../src/lib/storage';

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((f) => (statSync(join(dir, f)).isDirectory() ? sourceFiles(join(dir, f)) : [join(dir, f)]));
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('stored page state', () => {
  it.each<[string, string | null, Record<string, boolean>]>([
    ['missing', null, { ...defaultDisplaySettings }],
    ['unreadable', '{oops', { ...defaultDisplaySettings }],
    ['an array', '[false]', { ...defaultDisplaySettings }],
    ['one member', '{"showSize":false}', { ...defaultDisplaySettings, showSize: false }],
    ['an unknown member', '{"somethingNew":false}', { ...defaultDisplaySettings, somethingNew: false }],
  ])('display settings: %s', (_n, raw, want) => {
    if (raw !== null) localStorage.setItem('asltmm.displaySettings', raw);
    expect({ ...loadDisplaySettings() }).toEqual(want);
  });

  it.each<[string, string | null, Record<string, string>]>([
    ['missing', null, {}],
    ['unreadable', 'nope', {}],
    ['a list', '["a"]', {}],
    ['valid', '{"a":"fav","b":""}', { a: 'fav', b: '' }],
  ])('notes: %s', (_n, raw, want) => {
    if (raw !== null) localStorage.setItem('asltmm.notes', raw);
    expect({ ...loadNotes() }).toEqual(want);
  });

  it('keeps keys such as __proto__ and constructor as plain notes', () => {
    localStorage.setItem('asltmm.notes', '{"__proto__":"p","constructor":"c"}');
    const notes = loadNotes();
    expect(notes['__proto__']).toBe('p');
    expect(notes['constructor']).toBe('c');
    expect(loadNotes()['toString']).toBeUndefined();
  });

  it.each<[string, string | null, number, boolean]>([
    ['missing', null, 0, false],
    ['empty text', '', 0, false],
    ['unreadable', '[{', 0, true],
    ['a list', '[{"folderName":"A","enabled":true,"isFolder":true}]', 1, true],
  ])('cached mods: %s', (_n, raw, count, hadCache) => {
    if (raw !== null) localStorage.setItem('asltmm.cachedMods', raw);
    const r = loadCachedMods();
    expect(r.mods).toHaveLength(count);
    expect(r.hadCache).toBe(hadCache);
  });

  it('ignores storage that cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadCachedMods()).toEqual({ mods: [], hadCache: false });
    expect({ ...loadDisplaySettings() }).toEqual({ ...defaultDisplaySettings });
  });
});

describe('ignored updates on a new list', () => {
  const bound = (modId: number, latestFileId: number | null, latestVersion: string | null) =>
    fixture<ModInfo>({
      folderName: `m${modId}`,
      isFolder: true,
      enabled: true,
      nexus: { modId, updateAvailable: true, cache: latestVersion === 'no cache' ? undefined : { latestFileId, latestVersion } },
    });

  it('hides only the version the user ignored', () => {
    localStorage.setItem(
      'asltmm.ignoredUpdates',
      JSON.stringify({
        '1': { fileId: 10, version: '1.0' },
        '2': { fileId: 20, version: null },
        '3': { fileId: null, version: '3.0' },
        // what Ignore stores for a binding never refreshed: it hides nothing
        '5': { fileId: null, version: null },
      }),
    );
    const list = [bound(1, 10, '1.0'), bound(2, 21, '2.1'), bound(3, null, '3.0'), bound(4, 5, '4'), bound(5, null, 'no cache')];
    const out = applyIgnoredUpdates(list);
    expect(out.map((m) => [m.nexus?.updateAvailable, m.nexus?.ignoredUpdate ?? false])).toEqual([
      [false, true],
      [true, false],
      [false, true],
      [true, false],
      [true, false],
    ]);
    expect(out[1]).toBe(list[1]);
  });
});

describe('dropped paths', () => {
  it.each([
    ['/d/Mod.zip', true],
    ['/d/Mod.RAR', true],
    ['/d/Mod.7Z', true],
    ['/d/ModFolder', true],
    ['/d/ModFolder/', true],
    ['/d/My.Mod', true],
    ['/d/readme.txt', false],
    ['/d/cover.PNG', false],
    ['/d/manifest.json', false],
    ['', false],
  ])('%s taken: %s', (p, want) => {
    expect(isInstallableDrop(p)).toBe(want);
  });
});

describe('BoldText', () => {
  it.each([
    ['<b>3</b> mod(s) have notes', ['3'], '3 mod(s) have notes'],
    ['a <b>x</b> b <b>y</b>', ['x', 'y'], 'a x b y'],
    ['<i>no</i> <script>x</script>', [], '<i>no</i> <script>x</script>'],
    ['open <b>never closed', [], 'open <b>never closed'],
  ])('%s', (text, bold, shown) => {
    const { container } = render(<BoldText text={text} />);
    expect([...container.querySelectorAll('b')].map((b) => b.textContent)).toEqual(bold);
    expect(container.textContent).toBe(shown);
    expect(container.querySelector('i, script')).toBeNull();
  });
});

describe('start page', () => {
  const html = readFileSync(join(__dirname, '..', 'index.html'), 'utf8');

  it('has one nonce style, one inline handler, then the page script', () => {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect(doc.documentElement.getAttribute('lang')).toBe('zh-CN');
    expect(doc.title).toBe('ASLT Mod Manager');
    const styles = doc.querySelectorAll('style');
    expect(styles).toHaveLength(1);
    expect(styles[0].getAttribute('nonce')).toBe('__ASLT_STYLE_NONCE__');
    const scripts = [...doc.querySelectorAll('script')];
    expect(scripts.map((s) => s.getAttribute('src'))).toEqual([null, '/renderer.js']);
    expect(doc.querySelector('link[rel=stylesheet][href="/output.css"]')).toBeTruthy();
    expect(doc.getElementById('root')?.childNodes.length).toBe(0);
  });

  it('neither the page nor its scripts build markup from strings', () => {
    const forbidden = new RegExp(['inner', 'HTML|dangerously', 'Set', 'Inner', 'HTML|outer', 'HTML|insertAdjacent', 'HTML|document\\.write'].join(''));
    const files = [join(__dirname, '..', 'index.html'), ...sourceFiles(join(__dirname, '..', 'src'))];
    expect(files.filter((f) => forbidden.test(readFileSync(f, 'utf8')))).toEqual([]);
  });

  function installHandler() {
    document.body.replaceChildren();
    const root = document.createElement('div');
    root.id = 'root';
    root.appendChild(document.createElement('span')).textContent = 'page';
    document.body.appendChild(root);
    const code = new DOMParser().parseFromString(html, 'text/html').querySelector('script:not([src])')!.textContent!;
    const listeners: EventListener[] = [];
    const add = vi.spyOn(window, 'addEventListener').mockImplementation((type, l) => {
      if (type === 'error') listeners.push(l as EventListener);
    });
    new Function(code)();
    add.mockRestore();
    return { root, fire: (ev: Event) => listeners.forEach((l) => l(ev)) };
  }

  it('replaces the page with an error box built from plain text', () => {
    const { root, fire } = installHandler();
    const error = new Error('<img src=x onerror=alert(1)>');
    error.stack = 'Error: <b>stack</b>\n    at x';
    fire(new ErrorEvent('error', { message: 'Uncaught <b>bad</b>', filename: 'aslt://localhost/renderer.js', lineno: 3, colno: 7, error }));
    expect(root.querySelector('span')).toBeNull();
    expect(root.querySelector('h2')?.textContent).toBe('启动错误');
    const lines = [...root.querySelectorAll('p')].map((p) => p.textContent);
    expect(lines).toEqual(['Error: Uncaught <b>bad</b>', 'Source: aslt://localhost/renderer.js:3:7', '请将此信息截图反馈']);
    expect(root.querySelector('pre')?.textContent).toBe('Error: <b>stack</b>\n    at x');
    expect(root.querySelector('b, img')).toBeNull();
  });

  it('leaves the page alone for an event that is no script error', () => {
    const { root, fire } = installHandler();
    fire(new Event('error'));
    expect(root.querySelector('span')?.textContent).toBe('page');
  });
});
