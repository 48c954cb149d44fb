import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../src/App';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import type { ModInfo } from '../src/lib/records';
import type { CommandName } from '../src/lib/commands';
import { fixture, installFakeShell, type FakeReplies, type FakeShell, type Loose } from './fakeShell';

function mod(p: Loose<ModInfo> & { id: string }): ModInfo {
  const folder = p.folderName ?? p.id;
  return fixture<ModInfo>({ name: p.id.toUpperCase(), enabled: true, isFolder: true, folderName: folder, instanceKey: `/g/mods/${folder}`, files: [], ...p });
}

beforeAll(() => {
  installFakeShell();
  installBridge();
});

beforeEach(async () => {
  localStorage.clear();
  await changeLanguage('en-US');
  localStorage.clear();
});

afterEach(() => vi.restoreAllMocks());

const flush = () =>
  act(async () => {
    for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  });

/** The App with a game folder and the given list; `deferred` commands wait for the test. */
async function renderWith(mods: ModInfo[], opts: { deferred?: CommandName[]; replies?: FakeReplies } = {}) {
  const fake = installFakeShell({
    deferred: opts.deferred,
    replies: {
      app_init: { gamePath: '/g', modsDir: '/g/mods' },
      mods_scan: () => mods,
      mods_scan_unmanaged: [],
      profiles_load: {},
      translations_load: {},
      ...opts.replies,
    },
  });
  render(<App />);
  await flush();
  return fake;
}

const toggled = (fake: FakeShell) =>
  fake.calls.filter((c) => c.name === 'mods_toggle').map((c) => (c.args.modInfo as { folderName: string }).folderName);
const toast = () => screen.getByTestId('toast').textContent;
const click = async (el: Element) => {
  fireEvent.click(el);
  await flush();
};

describe('one call at a time', () => {
  it('batch enable waits for each reply and a rejection ends the batch', async () => {
    const mods = [mod({ id: 'a', enabled: false }), mod({ id: 'b', enabled: false }), mod({ id: 'c', enabled: true }), mod({ id: 'd', enabled: false })];
    const fake = await renderWith(mods, { deferred: ['mods_toggle'] });
    await click(screen.getByTestId('view-list'));
    await click(screen.getByTestId('select-all'));
    expect(screen.getByTestId('batch-bar').textContent).toContain('4 selected');
    const scansBefore = fake.names().filter((n) => n === 'mods_scan').length;

    await click(screen.getByTestId('batch-enable'));
    expect(toggled(fake)).toEqual(['a']); // c is already enabled; b waits for a's reply
    await act(async () => fake.resolve('mods_toggle', { success: false, error: 'x', mods: null, installed: null }));
    await flush();
    expect(toggled(fake)).toEqual(['a', 'b']);
    await act(async () => fake.reject('mods_toggle', 'boom'));
    await flush();
    expect(toggled(fake)).toEqual(['a', 'b']); // d is never sent
    expect(fake.names().filter((n) => n === 'mods_scan').length).toBe(scansBefore + 1);
    // a failed reply, a rejection and the call never sent: none of the three was enabled
    expect(toast()).toBe('Batch Enabled 0 mod(s) · 3 failed: x');
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('error');
    expect(screen.queryByTestId('batch-bar')).toBeNull();
  });

  it('batch uninstall asks once, names the targets, clears the selection and the panel', async () => {
    const mods = [mod({ id: 'a' }), mod({ id: 'b' }), mod({ id: 'c' })];
    const fake = await renderWith(mods, { deferred: ['mods_uninstall'] });
    await click(screen.getByTestId('view-list'));
    const rows = screen.getAllByTestId('row-check');
    await click(rows[0]);
    await click(rows[2]);
    await click(screen.getAllByTestId('mod-row')[1]);
    expect(screen.getByTestId('detail-panel')).toBeTruthy();
    await click(screen.getByTestId('batch-uninstall'));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Batch-uninstall 2 mod(s)');
    expect(dialog.textContent).toContain('Uninstalling: A, C.');
    await click(within(dialog).getByText('Confirm'));
    expect(fake.names().filter((n) => n === 'mods_uninstall')).toHaveLength(1);
    await act(async () => fake.resolve('mods_uninstall', { success: true }));
    await flush();
    expect(fake.calls.filter((c) => c.name === 'mods_uninstall').map((c) => (c.args.modInfo as { id: string }).id)).toEqual(['a', 'c']);
    await act(async () => fake.resolve('mods_uninstall', { success: true }));
    await flush();
    expect(toast()).toBe('Batch-uninstalled 2 mod(s)');
    expect(screen.queryByTestId('detail-panel')).toBeNull();
    expect(screen.queryByTestId('batch-bar')).toBeNull();
  });

  it('applying a profile toggles the differing mods in list order, ignores unknown ids and closes the menu', async () => {
    const mods = [mod({ id: 'a', enabled: true }), mod({ id: 'b', enabled: false }), mod({ id: 'c', enabled: true }), mod({ id: 'new', enabled: true })];
    const profiles = { Raid: { savedAt: '2026-01-01T00:00:00.000Z', snapshot: { a: false, b: true, c: true, gone: true } } };
    const fake = await renderWith(mods, { deferred: ['mods_toggle'], replies: { profiles_load: profiles } });
    await click(screen.getByTestId('btn-profiles'));
    const item = screen.getByTestId('profile-item');
    expect(item.textContent).toContain('Raid');
    expect(item.textContent).toContain('3 mod(s)');
    await click(within(item).getByTestId('profile-apply'));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Apply profile "Raid"');
    expect(dialog.textContent).toContain('This will toggle 2 mod(s)');
    await click(within(dialog).getByText('Confirm'));
    expect(toggled(fake)).toEqual(['a']);
    await act(async () => fake.resolve('mods_toggle', { success: true, mods: null }));
    await flush();
    expect(toggled(fake)).toEqual(['a', 'b']);
    expect(screen.getByTestId('profiles-menu')).toBeTruthy();
    await act(async () => fake.resolve('mods_toggle', { success: true, mods: null }));
    await flush();
    expect(toast()).toBe('Applied profile "Raid"');
    expect(screen.queryByTestId('profiles-menu')).toBeNull();
  });

  it('a matching profile still asks, with the no-change text, and reports applied', async () => {
    const fake = await renderWith([mod({ id: 'a' })], { replies: { profiles_load: { P: { savedAt: '', snapshot: { a: true } } } } });
    await click(screen.getByTestId('btn-profiles'));
    await click(screen.getByTestId('profile-apply'));
    expect(screen.getByRole('dialog').textContent).toContain('Current state already matches the profile');
    await click(within(screen.getByRole('dialog')).getByText('Confirm'));
    expect(toggled(fake)).toEqual([]);
    expect(toast()).toBe('Applied profile "P"');
  });

  it('switching versions from the panel disables the enabled copy first, then enables the chosen one', async () => {
    const ws = mod({ id: 'm', name: 'Mod', folderName: '777', isWorkshop: true, workshopId: '777', enabled: true });
    const local = mod({ id: 'm', name: 'Mod', folderName: 'local', enabled: false });
    const fake = await renderWith([ws, local], {
      deferred: ['mods_toggle'],
      replies: { fetch_workshop_details: null },
    });
    await click(screen.getByTestId('view-list'));
    // the group's row shows the enabled Workshop copy; enable the local one from the detail panel's copy list
    await click(screen.getByTestId('mod-row'));
    const copies = screen.getAllByTestId('detail-copy');
    expect(copies.map((c) => c.textContent)).toEqual(['Workshop version', 'Local version']);
    await click(copies[1]);
    expect(toggled(fake)).toEqual(['777']);
    const switched = [{ ...ws, enabled: false }, { ...local, enabled: true }];
    await act(async () => fake.resolve('mods_toggle', { success: true, mods: null }));
    await flush();
    expect(toggled(fake)).toEqual(['777', 'local']);
    await act(async () => fake.resolve('mods_toggle', { success: true, mods: switched }));
    await flush();
    expect(screen.getByTestId('detail-title').textContent).toBe('Mod');
  });

  it('enabling a local copy switches the enabled Workshop copy off first, with one toast for the local copy', async () => {
    const ws = mod({ id: 'm', name: 'Mod', folderName: '777', isWorkshop: true, enabled: true });
    const local = mod({ id: 'm', name: 'Mod', folderName: 'local', enabled: false });
    const fake = await renderWith([ws, local], { deferred: ['mods_toggle'], replies: { fetch_workshop_details: null } });
    // the disabled filter leaves the local copy alone on its own card
    await click(screen.getByTestId('filter-disabled'));
    await click(screen.getByTestId('mod-toggle'));
    expect(toggled(fake)).toEqual(['777']);
    await act(async () => fake.resolve('mods_toggle', { success: false, error: 'ignored' }));
    await flush();
    expect(toggled(fake)).toEqual(['777', 'local']);
    expect(screen.queryByTestId('toast')).toBeNull();
    await act(async () => fake.resolve('mods_toggle', { success: true, mods: [{ ...ws, enabled: false }, { ...local, enabled: true }] }));
    await flush();
    expect(toast()).toBe('Mod enabled');
    expect(screen.getByTestId('summary').textContent).toBe('2 mod(s) · 1 enabled · 1 disabled');
  });

  it.each<[string, () => Promise<void>, string]>([
    [
      'batch disable',
      async () => {
        await click(screen.getByTestId('view-list'));
        await click(screen.getByTestId('select-all'));
        await click(screen.getByTestId('batch-disable'));
      },
      'Batch Disabled 1 mod(s) · 2 failed: Game is already running',
    ],
    [
      'batch uninstall',
      async () => {
        await click(screen.getByTestId('view-list'));
        await click(screen.getByTestId('select-all'));
        await click(screen.getByTestId('batch-uninstall'));
        await click(within(screen.getByRole('dialog')).getByText('Confirm'));
      },
      'Batch-uninstalled 1 mod(s) · 2 failed: Game is already running',
    ],
    [
      'applying a profile',
      async () => {
        await click(screen.getByTestId('btn-profiles'));
        await click(screen.getByTestId('profile-apply'));
        await click(within(screen.getByRole('dialog')).getByText('Confirm'));
      },
      'Applied profile "Off" · 2 failed: Game is already running',
    ],
  ])('%s counts only the calls that succeeded and shows the first failure', async (_n, run, shown) => {
    const mods = [mod({ id: 'a' }), mod({ id: 'b' }), mod({ id: 'c' })];
    // a and c fail, b succeeds; the back end's text is localised
    const reply = (args: { modInfo: { id?: string | null } }) =>
      args.modInfo.id === 'b' ? { success: true } : { success: false, error: args.modInfo.id === 'a' ? '游戏已在运行' : 'second' };
    await renderWith(mods, {
      replies: { mods_toggle: reply, mods_uninstall: reply, profiles_load: { Off: { savedAt: '', snapshot: { a: false, b: false, c: false } } } },
    });
    await run();
    expect(toast()).toBe(shown);
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('error');
  });

  it('a batch where every call succeeds shows the plain success toast', async () => {
    await renderWith([mod({ id: 'a' }), mod({ id: 'b' })], { replies: { mods_uninstall: { success: true } } });
    await click(screen.getByTestId('view-list'));
    await click(screen.getByTestId('select-all'));
    await click(screen.getByTestId('batch-uninstall'));
    await click(within(screen.getByRole('dialog')).getByText('Confirm'));
    expect(toast()).toBe('Batch-uninstalled 2 mod(s)');
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('success');
  });

  it('a failed toggle shows the localised error', async () => {
    await renderWith([mod({ id: 'a' })], { replies: { mods_toggle: { success: false, error: '游戏已在运行' } } });
    await click(screen.getByTestId('mod-toggle'));
    expect(toast()).toBe('Game is already running');
  });
});

describe('cards, rows and empty states', () => {
  it('note, missing dependencies and the strip only while enabled', async () => {
    localStorage.setItem('asltmm.notes', JSON.stringify({ foo: 'fav' }));
    const mods = [
      mod({ id: 'foo', name: 'Foo', dependencies: ['dep'], author: 'Ann', version: '1.2' }),
      mod({ id: 'bar', name: 'Bar', dependencies: ['dep'], enabled: false }),
      mod({ id: 'dep', name: 'Dep', enabled: false }),
    ];
    await renderWith(mods);
    const cards = screen.getAllByTestId('mod-card');
    const card = (name: string) => cards.find((c) => within(c).getByTestId('mod-title').textContent?.endsWith(name))!;
    const foo = card('Foo');
    expect(within(foo).getByTestId('mod-title').textContent).toBe('(fav)Foo');
    expect(within(foo).getByTestId('mod-title').parentElement!.getAttribute('title')).toBe('Note: fav');
    expect(within(foo).getByTestId('missing-strip').textContent).toBe('Missing deps: dep');
    expect(within(foo).getByTestId('mod-meta').textContent).toBe('Ann · v1.2');
    expect(foo.className).toContain('border-red-400');
    const bar = card('Bar');
    expect(within(bar).queryByTestId('missing-strip')).toBeNull();
    expect(bar.className).toContain('border-red-400');
    expect(within(bar).getByTestId('deps-tag').className).toContain('text-red-700');
    expect(within(card('Dep')).getByTestId('category-badge').textContent).toBe('Framework');
  });

  it('with every display switch off a card keeps picture, switch, badges and title; a row keeps check box, name and switch', async () => {
    localStorage.setItem(
      'asltmm.displaySettings',
      JSON.stringify(Object.fromEntries(['showDescription', 'showAuthor', 'showTags', 'showVersion', 'showSize', 'showNexusThumbnail', 'showUpdateBadge'].map((k) => [k, false]))),
    );
    await renderWith([mod({ id: 'a', author: 'Z', size: 5000, has_dll: true, nexus: { updateAvailable: true, cache: { pictureUrl: 'https://x/p.png' } } })]);
    const card = screen.getByTestId('mod-card');
    for (const id of ['mod-meta', 'mod-desc', 'mod-tags', 'size-badge', 'update-badge']) expect(within(card).queryByTestId(id)).toBeNull();
    expect(card.querySelector('img')).toBeNull();
    expect(within(card).getByTestId('mod-toggle')).toBeTruthy();
    await click(screen.getByTestId('view-list'));
    const row = screen.getByTestId('mod-row');
    expect(within(row).queryByTestId('mod-meta')).toBeNull();
    expect(within(row).queryByTestId('mod-tags')).toBeNull();
    expect(row.textContent).toBe('A');
  });

  it.each([
    ['no author', null, ' · v'],
    ['an author of blanks', '   ', '    · v'],
  ])('with %s the list view shows Unknown; the card shows the author as it is', async (_n, author, onCard) => {
    await renderWith([mod({ id: 'a', version: null, author })]);
    expect(within(screen.getByTestId('mod-card')).getByTestId('mod-meta').textContent).toBe(onCard);
    await click(screen.getByTestId('view-list'));
    expect(within(screen.getByTestId('mod-row')).getByTestId('mod-meta').textContent).toBe('Unknownv');
  });

  it('a filter that hides everything shows "No mods" without search text and "No matching mod" with it', async () => {
    await renderWith([mod({ id: 'a', enabled: true })]);
    await click(screen.getByTestId('filter-disabled'));
    expect(screen.getByTestId('empty-state').textContent).toContain('No mods');
    fireEvent.change(screen.getByTestId('search'), { target: { value: 'zzz' } });
    await flush();
    expect(screen.getByTestId('empty-state').textContent).toContain('No matching mod');
  });

  it('an empty list shows the game-detected guide whose tile installs', async () => {
    const fake = await renderWith([], { replies: { mods_install: { success: false, error: 'Cancelled' } } });
    await click(screen.getByTestId('guide-install'));
    expect(fake.names()).toContain('mods_install');
    expect(screen.queryByTestId('toast')).toBeNull(); // a dismissed dialog shows nothing
  });

  it('a rescan without the selected copy closes the detail panel', async () => {
    let list = [mod({ id: 'a' }), mod({ id: 'b' })];
    await renderWith([], { replies: { mods_scan: () => list } });
    await click(screen.getAllByTestId('mod-card')[1]);
    expect(screen.getByTestId('detail-title').textContent).toBe('B');
    list = [mod({ id: 'a' }), mod({ id: 'b', folderName: 'b', instanceKey: '/g/mods_disabled/b', enabled: false })];
    await click(screen.getByTestId('btn-refresh'));
    expect(screen.queryByTestId('detail-panel')).toBeNull();
  });

  it('the card source badge of a group switches to the next copy', async () => {
    const local = mod({ id: 'm', folderName: 'local', enabled: true });
    const ws = mod({ id: 'm', folderName: '9', isWorkshop: true, workshopId: '9', enabled: false });
    const fake = await renderWith([local, ws], {
      replies: { fetch_workshop_details: null, mods_toggle: { success: true, mods: null } },
    });
    const badge = screen.getByTestId('source-switch');
    expect(badge.textContent).toBe('Local');
    await click(badge);
    expect(toggled(fake)).toEqual(['local', '9']);
    expect(screen.getByTestId('detail-panel')).toBeTruthy();
  });
});

describe('without a game folder', () => {
  it.each(['grid', 'list'] as const)('the %s view keeps the header and the toolbar above its hint', async (view) => {
    await renderWith([], { replies: { app_init: { gamePath: null, modsDir: null } } });
    if (view === 'list') await click(screen.getByTestId('view-list'));
    expect(screen.getByRole('heading', { level: 1, name: 'Mods' })).toBeTruthy();
    expect(screen.getByTestId('summary').textContent).toBe('0 mod(s) · 0 enabled · 0 disabled');
    for (const id of ['btn-install', 'btn-refresh', 'btn-profiles', 'view-grid', 'view-list', 'search']) {
      expect(screen.getByTestId(id)).toBeTruthy();
    }
    const area = screen.getByTestId('mods-scroll');
    if (view === 'grid') {
      expect(within(area).getByTestId('welcome')).toBeTruthy();
      expect(screen.queryByTestId('no-game-path')).toBeNull();
    } else {
      expect(within(area).getByTestId('no-game-path').textContent).toContain('No game path detected');
      expect(screen.queryByTestId('welcome')).toBeNull();
    }
  });
});

describe('state kept across a page switch', () => {
  it('keeps the typed profile name, the open menus and the filters', async () => {
    await renderWith([mod({ id: 'a' })]);
    await click(screen.getByTestId('sort-button'));
    await click(screen.getByTestId('btn-profiles'));
    fireEvent.change(screen.getByTestId('profile-name'), { target: { value: 'Half typed' } });
    fireEvent.change(screen.getByTestId('search'), { target: { value: 'a' } });
    await flush();
    await click(screen.getByTestId('nav-settings'));
    expect(screen.queryByTestId('mods-page')).toBeNull();
    await click(screen.getByTestId('nav-mods'));
    expect((screen.getByTestId('profile-name') as HTMLInputElement).value).toBe('Half typed');
    expect(screen.getByTestId('sort-menu')).toBeTruthy();
    expect((screen.getByTestId('search') as HTMLInputElement).value).toBe('a');
  });
});

describe('texts in both languages', () => {
  it.each([
    ['en-US', 'Local', 'Workshop', 'Click to switch version', 'Workshop version'],
    ['zh-CN', '本地', '创意工坊', '点击切换版本', '创意工坊版'],
  ])('%s: source badges, their tooltip and the copy list', async (lang, local, workshop, tip, copy) => {
    await changeLanguage(lang);
    const group = [mod({ id: 'm', folderName: 'local' }), mod({ id: 'm', folderName: '9', isWorkshop: true, workshopId: '9', enabled: false })];
    await renderWith([...group, mod({ id: 'w', isWorkshop: true, workshopId: '5' })], { replies: { fetch_workshop_details: null } });
    const badge = screen.getByTestId('source-switch');
    expect(badge.textContent).toBe(local);
    expect(badge.getAttribute('title')).toBe(tip);
    expect(screen.getByTestId('source-badge').textContent).toBe(workshop);
    await click(screen.getAllByTestId('mod-card')[0]);
    expect(screen.getAllByTestId('detail-copy')[1].textContent).toBe(copy);
  });

  it.each([
    ['en-US', 'Scanning and loading mods...', 'This may take a few seconds'],
    ['zh-CN', '正在扫描并加载 Mod...', '这可能需要几秒钟的时间'],
  ])('%s: the loading overlay', async (lang, title, hint) => {
    await changeLanguage(lang);
    await renderWith([], { deferred: ['app_init'] });
    expect(screen.getByTestId('loading-overlay').textContent).toBe(title + hint);
  });
});

describe('profiles and the cached list', () => {
  it('saves a profile with a snapshot and a UTC time, on Enter, and clears the name', async () => {
    const mods = [mod({ id: 'a', enabled: true }), mod({ id: 'b', enabled: false }), mod({ id: 'b', folderName: 'b2', enabled: true })];
    const fake = await renderWith(mods, { replies: { profiles_save: { success: true } } });
    await click(screen.getByTestId('btn-profiles'));
    const input = screen.getByTestId('profile-name') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '  Night  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await flush();
    const saved = fake.calls.find((c) => c.name === 'profiles_save')!.args.profiles as Record<string, { snapshot: object; savedAt: string }>;
    expect(Object.keys(saved)).toEqual(['Night']);
    expect({ ...saved.Night.snapshot }).toEqual({ a: true, b: true });
    expect(saved.Night.savedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(toast()).toBe('Profile "Night" saved');
    expect(input.value).toBe('');
    expect(screen.getByTestId('profile-item').textContent).toContain('Night');

    // a blank name does nothing
    fireEvent.change(input, { target: { value: '   ' } });
    await click(screen.getByTestId('profile-save'));
    expect(fake.names().filter((n) => n === 'profiles_save')).toHaveLength(1);
  });

  it('a profile saved with one of two copies enabled applies as no change', async () => {
    const local = mod({ id: 'm', folderName: 'local', enabled: true });
    const ws = mod({ id: 'm', folderName: '9', isWorkshop: true, workshopId: '9', enabled: false });
    const fake = await renderWith([local, ws], { replies: { profiles_save: { success: true }, fetch_workshop_details: null } });
    await click(screen.getByTestId('btn-profiles'));
    fireEvent.change(screen.getByTestId('profile-name'), { target: { value: 'Now' } });
    await click(screen.getByTestId('profile-save'));
    const saved = fake.calls.find((c) => c.name === 'profiles_save')!.args.profiles as Record<string, { snapshot: object }>;
    expect({ ...saved.Now.snapshot }).toEqual({ m: true });
    await click(screen.getByTestId('profile-apply'));
    expect(screen.getByRole('dialog').textContent).toContain('Current state already matches the profile');
    await click(within(screen.getByRole('dialog')).getByText('Confirm'));
    expect(toggled(fake)).toEqual([]);
  });

  it('a profile file that cannot be written shows its error and keeps the typed name', async () => {
    const fake = await renderWith([mod({ id: 'a' })], {
      replies: { profiles_save: { success: false, error: 'Permission denied' }, profiles_load: { Old: { savedAt: '', snapshot: {} } } },
    });
    await click(screen.getByTestId('btn-profiles'));
    fireEvent.change(screen.getByTestId('profile-name'), { target: { value: 'New' } });
    await click(screen.getByTestId('profile-save'));
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('error');
    expect(toast()).toBe('Permission denied');
    expect((screen.getByTestId('profile-name') as HTMLInputElement).value).toBe('New');
    await click(screen.getAllByTestId('profile-delete')[0]);
    expect(fake.calls.filter((c) => c.name === 'profiles_save').map((c) => Object.keys(c.args.profiles as object))).toEqual([
      ['Old', 'New'],
      ['New'],
    ]);
    expect(toast()).toBe('Permission denied');
  });

  it('a list that does not fit in local storage removes the stale cache', async () => {
    localStorage.setItem('asltmm.cachedMods', JSON.stringify([mod({ id: 'old' })]));
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
      if (k === 'asltmm.cachedMods') throw new DOMException('full', 'QuotaExceededError');
      return setItem.call(this, k, v);
    });
    await renderWith([mod({ id: 'a' }), mod({ id: 'b' })]);
    expect(localStorage.getItem('asltmm.cachedMods')).toBeNull();
    expect(screen.getByTestId('summary').textContent).toBe('2 mod(s) · 2 enabled · 0 disabled');
  });
});

describe('long lists', () => {
  it('draws the first entries, more when the end comes near, and starts again on a new filter', async () => {
    const observers: Array<{ cb: IntersectionObserverCallback; live: boolean }> = [];
    class FakeObserver {
      rec: { cb: IntersectionObserverCallback; live: boolean };
      constructor(cb: IntersectionObserverCallback) {
        this.rec = { cb, live: true };
        observers.push(this.rec);
      }
      observe() {}
      disconnect() {
        this.rec.live = false;
      }
    }
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    try {
      const mods = Array.from({ length: 75 }, (_, i) => mod({ id: `m${String(i).padStart(3, '0')}`, enabled: i % 2 === 0 }));
      await renderWith(mods);
      const shown = () => screen.getAllByTestId('mod-card').length;
      expect(shown()).toBe(30);
      const reach = async () => {
        const live = observers.filter((o) => o.live).at(-1)!;
        await act(async () => live.cb([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
        await flush();
      };
      await reach();
      expect(shown()).toBe(60);
      await reach();
      expect(shown()).toBe(75);
      // in blocks of whole rows, in the list's order
      const blocks = screen.getAllByTestId('mod-grid-block');
      expect(blocks.map((b) => b.querySelectorAll('[data-testid="mod-card"]').length)).toEqual([60, 15]);
      expect(blocks[1].querySelector('[data-testid="mod-card"]')?.getAttribute('data-key')).toBe(
        screen.getAllByTestId('mod-card')[60].getAttribute('data-key'),
      );
      expect(screen.queryByTestId('draw-more')).toBeNull();
      await click(screen.getByTestId('filter-enabled'));
      expect(shown()).toBe(30);
      expect(screen.getByTestId('mod-grid').getAttribute('data-total')).toBe('38');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('install, backup and restore replies', () => {
  it.each<[string, string, unknown, string | null]>([
    ['install: the names installed', 'btn-install', { success: true, installed: ['A', 'B'], mods: [] }, 'Installed: A, B'],
    ['install: a dismissed dialog', 'btn-install', { success: false, error: 'Cancelled' }, null],
    ['install: a failure, localised', 'btn-install', { success: false, error: '解压失败: bad' }, 'Extract failed: bad'],
    ['backup: done', 'btn-backup', { success: true }, 'Backup complete'],
    ['backup: a dismissed dialog has no text', 'btn-backup', { success: false, error: '' }, null],
    ['backup: a failure', 'btn-backup', { success: false, error: '路径不存在: /x' }, 'Path not found: /x'],
  ])('%s', async (_n, button, reply, shown) => {
    const command = button === 'btn-install' ? 'mods_install' : 'mods_backup';
    await renderWith([mod({ id: 'a' })], { replies: { [command]: reply } });
    await click(screen.getByTestId(button));
    if (shown === null) expect(screen.queryByTestId('toast')).toBeNull();
    else expect(toast()).toBe(shown);
  });

  it('restore asks first, in the danger style, and takes the new list', async () => {
    const fake = await renderWith([mod({ id: 'a' })], { replies: { mods_restore: { success: true, mods: [mod({ id: 'a' }), mod({ id: 'r' })] } } });
    await click(screen.getByTestId('btn-restore'));
    expect(fake.names()).not.toContain('mods_restore');
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Restore mod backup');
    await click(within(dialog).getByText('Confirm'));
    expect(toast()).toBe('Restore complete');
    expect(screen.getByTestId('summary').textContent).toBe('2 mod(s) · 2 enabled · 0 disabled');
  });
});

describe('the detail panel in the page', () => {
  it('a translation and a note made in the panel show on the card', async () => {
    await changeLanguage('zh-CN');
    let stored: unknown = {};
    await renderWith([mod({ id: 'glow', name: 'Glow', description: 'Bright.' })], {
      replies: {
        translations_load: () => stored,
        translations_save: ({ data }) => {
          stored = JSON.parse(JSON.stringify(data));
          return { success: true };
        },
        translate_text: ({ text }) => ({ success: true, translated: text === 'Glow' ? '辉光' : '明亮。', error: null }),
      },
    });
    await click(screen.getByTestId('mod-card'));
    await click(screen.getByTestId('detail-translate'));
    expect(screen.getByTestId('mod-title').textContent).toBe('辉光');
    expect(screen.getByTestId('mod-desc').textContent).toBe('明亮。');
    fireEvent.change(screen.getByTestId('detail-note-input'), { target: { value: 'fav' } });
    await click(screen.getByTestId('detail-note-save'));
    expect(screen.getByTestId('mod-title').textContent).toBe('(fav)辉光');
    expect(JSON.parse(localStorage.getItem('asltmm.notes')!)).toEqual({ glow: 'fav' });
  });

  it('a cover error shows as an error toast with the back end text', async () => {
    await renderWith([mod({ id: 'w', isWorkshop: true, workshopId: '5' })], {
      replies: { fetch_workshop_details: null, mods_set_cover: { success: false, error: '找不到 MOD 文件夹: w' } },
    });
    await click(screen.getByTestId('mod-card'));
    await click(screen.getByTestId('detail-cover-set'));
    expect(toast()).toBe('Mod folder not found: w');
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('error');
  });
});
