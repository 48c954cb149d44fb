import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ModDetailPanel, type ModDetailPanelProps } from '../src/features/mods/ModDetailPanel';
import { hasChinese, isInUiLanguage, modLocation } from '../src/features/mods/detail';
import type { ModEntry } from '../src/features/mods/entries';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import type { CommandName } from '../src/lib/commands';
import type { ModInfo, TranslateResult } from '../src/lib/records';
import { fixture, installFakeShell, type FakeReplies, type FakeShell, type Loose } from './fakeShell';

function mod(p: Loose<ModInfo> & { id: string }): ModInfo {
  const folder = p.folderName ?? p.id;
  return fixture<ModInfo>({
    name: p.id.toUpperCase(),
    enabled: true,
    isFolder: true,
    folderName: folder,
    instanceKey: `/g/mods/${folder}`,
    path: `/g/mods/${folder}`,
    files: [],
    ...p,
  });
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  });

beforeAll(() => {
  installFakeShell();
  installBridge();
});

beforeEach(async () => {
  await changeLanguage('en-US');
});

type Props = Partial<ModDetailPanelProps> & { mod: ModEntry };

/** The panel alone, with spies for every callback; `deferred` commands wait for the test. */
async function renderPanel(props: Props, opts: { deferred?: CommandName[]; replies?: FakeReplies } = {}) {
  const fake = installFakeShell({
    deferred: opts.deferred,
    replies: { translations_load: {}, translations_save: { success: true }, ...opts.replies },
  });
  const all: ModDetailPanelProps = {
    allMods: [props.mod],
    notes: {},
    setNotes: vi.fn(),
    onClose: vi.fn(),
    onToggle: vi.fn(),
    onUninstall: vi.fn(),
    onSelectMod: vi.fn(),
    onSelectVersion: vi.fn(),
    onTranslationSaved: vi.fn(),
    onModRefresh: vi.fn(),
    onError: vi.fn(),
    ...props,
  };
  const view = render(<ModDetailPanel {...all} />);
  await flush();
  const rerender = async (next: Partial<ModDetailPanelProps>) => {
    Object.assign(all, next);
    view.rerender(<ModDetailPanel {...all} />);
    await flush();
  };
  return { fake, props: all, rerender };
}

const byId = (id: string) => screen.getByTestId(id);
const text = (id: string) => screen.getByTestId(id).textContent;
const click = async (el: Element) => {
  fireEvent.click(el);
  await flush();
};
const callsOf = (fake: FakeShell, name: CommandName) => fake.calls.filter((c) => c.name === name).map((c) => c.args);

describe('language tests', () => {
  it.each<[string, boolean]>([
    ['', false],
    ['Hello', false],
    ['中', true],
    ['Mod 汉化', true],
    ['\u4e00', true],
    ['\u9fff', true],
    ['\u4dff', false], // just below the range
    ['\ua000', false], // just above
    ['ひらがな', false],
    ['한국어', false],
  ])('hasChinese(%j) is %s', (s, expected) => {
    expect(hasChinese(s)).toBe(expected);
  });

  it.each<[string, string | null | undefined, boolean]>([
    ['', 'en-US', true],
    ['', 'zh-CN', true],
    ['Hello', 'en-US', true],
    ['Hello', 'zh-CN', false],
    ['你好', 'zh-CN', true],
    ['你好', 'en-US', false],
    ['你好', 'ZH-tw', true],
    ['Hello 你好', 'en', false],
    ['Hello', undefined, true],
    ['你好', null, false],
  ])('isInUiLanguage(%j, %j) is %s', (s, lang, expected) => {
    expect(isInUiLanguage(s, lang)).toBe(expected);
  });
});

describe('machine translation', () => {
  const english = mod({ id: 'glow', name: 'Lattice Glow', description: 'Makes it glow.' });

  it('translates the name and the description at once, shows them over the originals and saves them', async () => {
    await changeLanguage('zh-CN');
    const { fake, props } = await renderPanel(
      { mod: english },
      { deferred: ['translate_text'], replies: { translations_load: { other: { name: '别的', desc: null } } } },
    );
    expect(text('detail-translate')).toBe('翻译');
    await click(byId('detail-translate'));
    expect(callsOf(fake, 'translate_text')).toEqual([
      { text: 'Makes it glow.', targetLang: 'zh-CN' },
      { text: 'Lattice Glow', targetLang: 'zh-CN' },
    ]);
    expect(text('detail-translate')).toBe('翻译中...');
    expect((byId('detail-translate') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fake.resolve('translate_text', { success: true, translated: '让它发光。', error: null }));
    await act(async () => fake.resolve('translate_text', { success: true, translated: '晶格辉光', error: null }));
    await flush();

    expect(text('detail-title')).toBe('晶格辉光');
    expect(text('detail-original-name')).toBe('Lattice Glow');
    expect(text('detail-translated-description')).toBe('让它发光。');
    expect(text('detail-original-description')).toBe('Makes it glow.');
    expect(text('detail-translate')).toBe('重新翻译');
    const saved = callsOf(fake, 'translations_save');
    expect(saved).toHaveLength(1);
    expect({ ...(saved[0].data as object) }).toEqual({
      other: { name: '别的', desc: null },
      glow: { name: '晶格辉光', desc: '让它发光。' },
    });
    expect(props.onTranslationSaved).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string, Loose<ModInfo> & { id: string }, Array<{ text: string; targetLang: string }>]>([
    ['an English name without description in Chinese', 'zh-CN', { id: 'a', name: 'Glow', description: '' }, [{ text: 'Glow', targetLang: 'zh-CN' }]],
    ['a Chinese name in English', 'en-US', { id: 'a', name: '辉光', description: 'Bright.' }, [{ text: '辉光', targetLang: 'en' }]],
    ['a Chinese description in English', 'en-US', { id: 'a', name: 'Glow', description: '很亮。' }, [{ text: '很亮。', targetLang: 'en' }]],
  ])('sends only the texts that need it: %s', async (_name, lang, m, expected) => {
    await changeLanguage(lang);
    const { fake } = await renderPanel({ mod: mod(m) }, { replies: { translate_text: { success: true, translated: 'x' } } });
    await click(byId('detail-translate'));
    expect(callsOf(fake, 'translate_text')).toEqual(expected);
  });

  it('offers no translation for texts already in the UI language, and does after a language switch', async () => {
    await renderPanel({ mod: mod({ id: 'a', name: 'Glow', description: 'Bright.' }) });
    expect(screen.queryByTestId('detail-translate')).toBeNull();
    await act(async () => {
      await changeLanguage('zh-CN');
    });
    expect(text('detail-translate')).toBe('翻译');
  });

  // the description's reply, the name's reply, the error shown, what is saved
  it.each<[string, Loose<TranslateResult>, Loose<TranslateResult>, string | null, object | null]>([
    ['the description fails', { success: false, error: 'QUOTA EXCEEDED' }, { success: true, translated: '晶格辉光' }, '翻译失败: QUOTA EXCEEDED', { glow: { name: '晶格辉光', desc: null } }],
    ['the name fails, silently', { success: true, translated: '让它发光。' }, { success: false, error: 'NAME FAILED' }, null, { glow: { name: null, desc: '让它发光。' } }],
    ['both fail', { success: false, error: 'QUOTA EXCEEDED' }, { success: false, error: 'NAME FAILED' }, '翻译失败: QUOTA EXCEEDED', null],
    ['200 without a text', { success: true, translated: null }, { success: true, translated: null }, null, null],
  ])('%s', async (_name, descReply, nameReply, error, saved) => {
    await changeLanguage('zh-CN');
    const { fake, props } = await renderPanel({ mod: english }, { deferred: ['translate_text'] });
    await click(byId('detail-translate'));
    await act(async () => fake.resolve('translate_text', { translated: null, error: null, ...descReply }));
    await act(async () => fake.resolve('translate_text', { translated: null, error: null, ...nameReply }));
    await flush();
    expect(screen.queryByTestId('detail-translate-error')?.textContent ?? null).toBe(error);
    const saves = callsOf(fake, 'translations_save');
    expect(saves.map((c) => ({ ...(c.data as object) }))).toEqual(saved ? [saved] : []);
    expect(props.onTranslationSaved).toHaveBeenCalledTimes(saved ? 1 : 0);
    // a translated description turns the button into "translate again"
    expect(text('detail-translate')).toBe(descReply.translated ? '重新翻译' : '翻译');
  });

  it('a file that cannot be written is reported as the back end says', async () => {
    await changeLanguage('zh-CN');
    const { props } = await renderPanel(
      { mod: english },
      { replies: { translate_text: { success: true, translated: '译文' }, translations_save: { success: false, error: 'Permission denied' } } },
    );
    await click(byId('detail-translate'));
    expect(props.onError).toHaveBeenCalledWith('Permission denied');
    expect(props.onTranslationSaved).not.toHaveBeenCalled();
    expect(text('detail-title')).toBe('译文');
  });

  it('a rejected call shows the localised text and ends the run', async () => {
    const chinese = mod({ id: 'zh', name: '辉光', description: '' });
    const { fake } = await renderPanel({ mod: chinese }, { deferred: ['translate_text'] });
    await click(byId('detail-translate'));
    await act(async () => fake.reject('translate_text', '游戏已在运行'));
    await flush();
    expect(text('detail-translate-error')).toBe('Translation failed: Game is already running');
    expect(text('detail-translate')).toBe('Translate');
    expect((byId('detail-translate') as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps the saved map whatever it holds: own keys only, and a map that is no object counts as empty', async () => {
    await changeLanguage('zh-CN');
    const proto = mod({ id: '__proto__', name: 'Glow', description: '' });
    const loaded = JSON.parse('{"__proto__": {"name": "old", "desc": null}, "b": {"name": "乙", "desc": null}}');
    const { fake } = await renderPanel({ mod: proto }, { replies: { translations_load: () => loaded, translate_text: { success: true, translated: '辉光' } } });
    expect(text('detail-title')).toBe('old');
    await click(byId('detail-translate'));
    const data = callsOf(fake, 'translations_save')[0].data;
    expect(JSON.stringify(data)).toBe('{"__proto__":{"name":"辉光","desc":null},"b":{"name":"乙","desc":null}}');

    for (const stored of [[1, 2], 'text', null]) {
      const { fake: f } = await renderPanel(
        { mod: mod({ id: 'a', name: 'Glow', description: '', instanceKey: `k-${String(stored)}` }) },
        { replies: { translations_load: stored as never, translate_text: { success: true, translated: '辉光' } } },
      );
      await click(screen.getAllByTestId('detail-translate').at(-1)!);
      expect({ ...(callsOf(f, 'translations_save')[0].data as object) }).toEqual({ a: { name: '辉光', desc: null } });
    }
  });

  it('reads the saved translation of each mod it shows', async () => {
    const map = { a: { name: 'A 译名', desc: 'A 描述' }, b: { name: null, desc: 'B 描述' } };
    const { rerender } = await renderPanel({ mod: mod({ id: 'a' }) }, { replies: { translations_load: map } });
    expect(text('detail-title')).toBe('A 译名');
    expect(text('detail-translated-description')).toBe('A 描述');
    await rerender({ mod: mod({ id: 'b' }) });
    expect(text('detail-title')).toBe('B');
    expect(screen.queryByTestId('detail-original-name')).toBeNull();
    expect(text('detail-translated-description')).toBe('B 描述');
    await rerender({ mod: mod({ id: 'c' }) });
    expect(screen.queryByTestId('detail-translated-description')).toBeNull();
  });

  it('a reply that comes after the panel moved to another mod changes nothing there, and is saved for its own mod', async () => {
    await changeLanguage('zh-CN');
    const other = mod({ id: 'other', name: 'Other', description: 'Plain.' });
    const { fake, rerender } = await renderPanel({ mod: english }, { deferred: ['translate_text', 'translations_load'] });
    await act(async () => fake.resolve('translations_load', {}));
    await click(byId('detail-translate'));
    await rerender({ mod: other });
    // the old mod's translation answers while the new mod's read is still out
    await act(async () => fake.resolve('translate_text', { success: true, translated: '让它发光。' }));
    await act(async () => fake.resolve('translate_text', { success: true, translated: '晶格辉光' }));
    await flush();
    expect(text('detail-title')).toBe('Other');
    expect(text('detail-translate')).toBe('翻译');
    expect(screen.queryByTestId('detail-translated-description')).toBeNull();
    // the finished translation reads the file and saves under its own id
    await act(async () => fake.resolve('translations_load', {})); // the panel's read for "other"
    await act(async () => fake.resolve('translations_load', { other: { name: '另一个', desc: null } }));
    await flush();
    expect({ ...(callsOf(fake, 'translations_save')[0].data as object) }).toEqual({
      other: { name: '另一个', desc: null },
      glow: { name: '晶格辉光', desc: '让它发光。' },
    });
    expect(text('detail-title')).toBe('Other');
  });

  it('nor does it reach the same mod shown again, though it is saved', async () => {
    await changeLanguage('zh-CN');
    const { fake, rerender } = await renderPanel({ mod: english }, { deferred: ['translate_text'] });
    await click(byId('detail-translate'));
    await rerender({ mod: mod({ id: 'other' }) });
    await rerender({ mod: english });
    expect(text('detail-translate')).toBe('翻译');
    await act(async () => fake.resolve('translate_text', { success: false, error: 'QUOTA EXCEEDED' }));
    await act(async () => fake.resolve('translate_text', { success: true, translated: '晶格辉光' }));
    await flush();
    expect(text('detail-title')).toBe('Lattice Glow');
    expect(screen.queryByTestId('detail-translate-error')).toBeNull();
    expect(callsOf(fake, 'translations_save')).toHaveLength(1);
  });

  it('a late read of the mod shown before does not reach the next one', async () => {
    const { fake, rerender } = await renderPanel({ mod: mod({ id: 'a' }) }, { deferred: ['translations_load'] });
    await rerender({ mod: mod({ id: 'b' }) });
    await act(async () => fake.resolve('translations_load', { a: { name: 'A 译名' }, b: { name: 'B 译名' } }));
    await flush();
    expect(text('detail-title')).toBe('B');
    await act(async () => fake.resolve('translations_load', { b: { name: 'B 译名' } }));
    await flush();
    expect(text('detail-title')).toBe('B 译名');
  });
});

describe('the note', () => {
  it('saves the trimmed draft under the note key, removes an empty one, and marks it saved for a moment', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const m = mod({ id: 'm', name: 'Mod' });
      const { props, rerender } = await renderPanel({ mod: m, notes: { keep: 'x' } });
      fireEvent.change(byId('detail-note-input'), { target: { value: '  fav  ' } });
      fireEvent.keyDown(byId('detail-note-input'), { key: 'Enter' });
      expect(props.setNotes).toHaveBeenLastCalledWith({ keep: 'x', m: 'fav' });
      expect(text('detail-note-save')).toBe('Saved');
      await act(async () => {
        vi.advanceTimersByTime(1400);
      });
      expect(text('detail-note-save')).toBe('Saved');
      await act(async () => {
        vi.advanceTimersByTime(200);
      });
      expect(text('detail-note-save')).toBe('Save');

      await rerender({ notes: { keep: 'x', m: 'fav' } });
      expect(text('detail-title')).toBe('(fav)Mod');
      expect(text('detail-display-name')).toBe('Display name: (fav)Mod');
      fireEvent.change(byId('detail-note-input'), { target: { value: '   ' } });
      await click(byId('detail-note-save'));
      expect({ ...(vi.mocked(props.setNotes).mock.lastCall![0]) }).toEqual({ keep: 'x' });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each<[string, string, string]>([
    ['ASCII', 'a'.repeat(31), 'a'.repeat(30)],
    ['CJK', '中'.repeat(29) + '文字', '中'.repeat(29) + '文'],
    ['an emoji counts once', '😀'.repeat(30) + 'x', '😀'.repeat(30)],
    ['exactly 30', '汉'.repeat(15) + 'ab'.repeat(7) + '😀', '汉'.repeat(15) + 'ab'.repeat(7) + '😀'],
  ])('takes at most 30 characters: %s', async (_name, typed, kept) => {
    await renderPanel({ mod: mod({ id: 'm' }) });
    fireEvent.change(byId('detail-note-input'), { target: { value: typed } });
    expect((byId('detail-note-input') as HTMLInputElement).value).toBe(kept);
  });

  it('is shared by every copy of the mod id, the draft following the copy shown', async () => {
    const local = mod({ id: 'm', name: 'Mod', folderName: 'local' });
    const ws = mod({ id: 'm', name: 'Mod', folderName: '9', instanceKey: '/ws/9', isWorkshop: true });
    const { props, rerender } = await renderPanel({ mod: local, allMods: [local, ws] });
    fireEvent.change(byId('detail-note-input'), { target: { value: 'fav' } });
    await click(byId('detail-note-save'));
    const notes = vi.mocked(props.setNotes).mock.lastCall![0];
    fireEvent.change(byId('detail-note-input'), { target: { value: 'half typed' } });
    await rerender({ mod: ws, notes });
    expect(text('detail-title')).toBe('(fav)Mod');
    expect((byId('detail-note-input') as HTMLInputElement).value).toBe('fav');
    expect(byId('detail-title').parentElement!.getAttribute('title')).toBe('Note: fav');
  });
});

describe('the cover', () => {
  const withCover = mod({ id: 'c', coverImage: 'data:image/png;base64,AAAA' });

  it('sends the copy without its id, rescans on success and guards against a second call', async () => {
    const { fake, props } = await renderPanel({ mod: mod({ id: 'c', files: ['a.pck'], enabled: false }) }, { deferred: ['mods_set_cover'] });
    expect(text('detail-cover-set')).toBe('Set cover');
    expect(screen.queryByTestId('detail-cover-remove')).toBeNull();
    expect(text('detail-no-cover')).toBe('No cover set');
    await click(byId('detail-cover-set'));
    await click(byId('detail-cover-set'));
    expect(callsOf(fake, 'mods_set_cover')).toEqual([
      { modInfo: { isFolder: true, folderName: 'c', files: ['a.pck'], enabled: false, isWorkshop: false } },
    ]);
    expect((byId('detail-cover-set') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fake.resolve('mods_set_cover', { success: true }));
    await flush();
    expect(props.onModRefresh).toHaveBeenCalledTimes(1);
    expect((byId('detail-cover-set') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each<[string, 'mods_set_cover' | 'mods_clear_cover', unknown, boolean, string | null]>([
    ['a dismissed dialog', 'mods_set_cover', { success: false, error: 'Cancelled' }, false, null],
    ['a refused picture', 'mods_set_cover', { success: false, error: '不支持的图片格式' }, false, 'Unsupported image format'],
    ['a rejected set', 'mods_set_cover', 'Command mods_set_cover not found', true, 'Command mods_set_cover not found'],
    ['a failed removal', 'mods_clear_cover', { success: false, error: '删除头图失败: Permission denied' }, false, 'Deleting the cover failed: Permission denied'],
    ['"Cancelled" from the removal', 'mods_clear_cover', { success: false, error: 'Cancelled' }, false, 'Cancelled'],
    ['a rejected removal', 'mods_clear_cover', new Error('找不到 MOD 文件夹: 777'), true, 'Mod folder not found: 777'],
  ])('%s shows its text in English, or nothing', async (_name, command, reply, rejects, shown) => {
    const { props } = await renderPanel(
      { mod: withCover },
      { replies: { [command]: rejects ? () => Promise.reject(reply) : reply } as FakeReplies },
    );
    expect(text('detail-cover-set')).toBe('Change');
    await click(byId(command === 'mods_set_cover' ? 'detail-cover-set' : 'detail-cover-remove'));
    if (shown === null) expect(props.onError).not.toHaveBeenCalled();
    else expect(props.onError).toHaveBeenCalledWith(shown);
    expect(props.onModRefresh).not.toHaveBeenCalled();
  });

  it.each<[string, Loose<ModInfo>, string | null, boolean]>([
    ['a cover', { coverImage: 'data:image/png;base64,AAAA', nexus: { cache: { pictureUrl: 'https://n/p.png' } } }, 'data:image/png;base64,AAAA', false],
    ['the Nexus picture, dimmed', { nexus: { cache: { pictureUrl: 'https://n/p.png' } } }, 'https://n/p.png', true],
    ['nothing', {}, null, false],
  ])('previews %s', async (_name, fields, src, hint) => {
    await renderPanel({ mod: mod({ ...fields, id: 'p' }) });
    const img = screen.queryByTestId('detail-cover-preview');
    expect(img?.getAttribute('src') ?? null).toBe(src);
    expect(img?.className.includes('opacity-50') ?? false).toBe(hint);
    expect(screen.queryByTestId('detail-cover-hint')?.textContent ?? null).toBe(
      hint ? 'Currently showing the Nexus thumbnail; you can override with a custom cover.' : null,
    );
  });
});

describe('dependencies, dependents and files', () => {
  it('lists each dependency by its state and selects an installed one', async () => {
    const core = mod({ id: 'core', name: 'Core', enabled: true });
    const lib = mod({ id: 'lib', name: 'Lib', enabled: false });
    const libOn = mod({ id: 'lib', name: 'Lib copy', folderName: 'lib2', enabled: true });
    const target = mod({ id: 't', name: 'T', dependencies: ['gone', 'lib', 'core'] });
    const { props, rerender } = await renderPanel({ mod: target, allMods: [target, core, lib] });
    const lines = screen.getAllByTestId('detail-dep');
    expect(lines.map((l) => [l.textContent, l.hasAttribute('data-missing'), l.tagName])).toEqual([
      ['goneNot installed', true, 'DIV'],
      ['LibNot enabled', true, 'BUTTON'],
      ['Core', false, 'BUTTON'],
    ]);
    expect(text('detail-missing-deps')).toBe('Missing dependencies');
    await click(lines[1]);
    expect(props.onSelectMod).toHaveBeenCalledWith(lib);

    // another copy of lib that is enabled makes it present; a disabled mod shows no missing badge
    await rerender({ allMods: [target, core, lib, libOn], mod: { ...target, enabled: true } });
    expect(screen.getAllByTestId('detail-dep').map((l) => l.hasAttribute('data-missing'))).toEqual([true, false, false]);
    await rerender({ allMods: [target, core, lib], mod: { ...target, enabled: false } });
    expect(screen.queryByTestId('detail-missing-deps')).toBeNull();
  });

  it('names the enabled mods that depend on this one', async () => {
    const base = mod({ id: 'base', name: 'Base' });
    const users = [
      mod({ id: 'u1', name: 'User One', dependencies: ['base'] }),
      mod({ id: 'u2', name: 'User Two', dependencies: ['x', 'base'], enabled: false }),
      mod({ id: 'u3', name: 'User Three', dependencies: ['base'] }),
    ];
    await renderPanel({ mod: base, allMods: [base, ...users] });
    const box = byId('detail-dependents');
    expect(box.textContent).toBe('⚠ The following mods depend on this modUser OneUser Three');
    expect(text('detail-category')).toBe('Framework');
    await renderPanel({ mod: users[0], allMods: [base, ...users] });
    expect(screen.getAllByTestId('detail-dependents')).toHaveLength(1);
  });

  it('marks each file by its kind', async () => {
    await renderPanel({ mod: mod({ id: 'f', files: ['Mod.dll', 'manifest.json', 'data.pck', 'Mod.DLL'] }) });
    expect(screen.getAllByTestId('detail-file').map((f) => [f.textContent, f.getAttribute('data-kind')])).toEqual([
      ['Mod.dll', 'code'],
      ['manifest.json', 'json'],
      ['data.pck', 'other'],
      ['Mod.DLL', 'other'],
    ]);
  });
});

describe('versions, location, facts and footer', () => {
  it('lists the copies of a group, ticks the enabled one and switches on a click on another', async () => {
    const local = mod({ id: 'm', folderName: 'local', enabled: false });
    const ws = mod({ id: 'm', folderName: '9', instanceKey: '/ws/9', isWorkshop: true, enabled: true });
    const group: ModEntry = { ...ws, _isGroup: true, _groupList: [local, ws] };
    const { props } = await renderPanel({ mod: group, allMods: [local, ws] });
    const copies = screen.getAllByTestId('detail-copy');
    expect(copies.map((c) => [c.textContent, c.hasAttribute('data-shown'), !!within(c).queryByTestId('detail-copy-enabled')])).toEqual([
      ['Local version', false, false],
      ['Workshop version', true, true],
    ]);
    expect(text('detail-uninstall')).toBe('Unsubscribe');
    await click(copies[1]);
    expect(props.onSelectVersion).not.toHaveBeenCalled();
    await click(copies[0]);
    expect(props.onSelectVersion).toHaveBeenCalledWith(local, group);

    await renderPanel({ mod: { ...local, _isGroup: true, _groupList: [local] } });
    expect(screen.getAllByTestId('detail-copy')).toHaveLength(2); // only the first panel's
  });

  it.each<[string, Loose<ModInfo>, string | null]>([
    ['a folder mod opens its folder', { isFolder: true, path: '/g/mods/f', files: ['a.dll'] }, '/g/mods/f'],
    ['a single-file mod selects its first file', { isFolder: false, path: '/g/mods', files: ['One.pck', 'One.json'] }, '/g/mods/One.pck'],
    ['a single-file mod without files opens its folder', { isFolder: false, path: '/g/mods', files: [] }, '/g/mods'],
    ['no path opens nothing', { isFolder: false, path: '', files: ['x.pck'] }, null],
  ])('%s', async (_name, fields, opened) => {
    const m = mod({ ...fields, id: 'f' });
    expect(modLocation(m)).toBe(opened ?? '');
    const { fake } = await renderPanel({ mod: m }, { replies: { shell_open_path: () => Promise.reject('no handler') } });
    await click(byId('detail-open-location'));
    expect(callsOf(fake, 'shell_open_path')).toEqual(opened === null ? [] : [{ path: opened }]);
  });

  it.each([
    ['en-US', '', ['IDx', 'AuthorUnknown', 'VersionUnknown', 'Size1.5 KB', 'TypeSingle-file mod'], 'Disable mod', 'Uninstall mod', 'Enabled'],
    ['zh-CN', '', ['IDx', '作者未知', '版本未知', '大小1.5 KB', '类型独立文件 MOD'], '禁用 MOD', '卸载 MOD', '已启用'],
    ['en-US', ' \t\u3000 ', ['IDx', 'AuthorUnknown', 'VersionUnknown', 'Size1.5 KB', 'TypeSingle-file mod'], 'Disable mod', 'Uninstall mod', 'Enabled'],
  ])('%s, author %j: facts, status and footer', async (lang, author, facts, toggle, uninstall, status) => {
    await changeLanguage(lang);
    const m = mod({ id: 'x', author, version: null, size: 1536, isFolder: false });
    const { props } = await renderPanel({ mod: m });
    expect([...byId('detail-facts').children].map((c) => c.textContent)).toEqual(facts);
    expect(text('detail-status')).toBe(status);
    expect(text('detail-toggle')).toBe(toggle);
    expect(text('detail-uninstall')).toBe(uninstall);
    await click(byId('detail-status'));
    await click(byId('detail-toggle'));
    await click(byId('detail-uninstall'));
    await click(byId('detail-close'));
    expect(props.onToggle).toHaveBeenCalledTimes(2);
    expect(props.onToggle).toHaveBeenCalledWith(m);
    expect(props.onUninstall).toHaveBeenCalledWith(m);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});
