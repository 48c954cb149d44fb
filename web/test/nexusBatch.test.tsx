import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../src/App';
import { autoBindNewMods, autoBindToast } from '../src/features/nexus/autoBind';
import { t } from '../src/i18n';
import type { CommandName } from '../src/lib/commands';
import type { ModInfo } from '../src/lib/records';
import { fixture, installFakeShell, type FakeReplies } from './fakeShell';
import { preparePageTests, settle } from './pageTest';

preparePageTests({ fakeTimers: true });
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const flush = () => settle();
const advance = (ms: number) => settle(ms);

const KEY = { hasKey: true, keyPreview: 'ab…cd', domain: 'ashenlattice', maxConcurrentDownloads: 2 };

async function renderApp(replies: FakeReplies, deferred: CommandName[] = []) {
  const fake = installFakeShell({
    deferred,
    replies: { app_init: { gamePath: '/g', modsDir: '/g/mods' }, mods_scan: [], mods_scan_unmanaged: [], config_get_nexus: KEY, nexus_refresh_all: [], ...replies },
  });
  render(<App />);
  await flush();
  return fake;
}
const go = async (page: string) => {
  fireEvent.click(screen.getByTestId(`nav-${page}`));
  await flush();
};
const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;
// A check that Nexus Mods' request limit stopped at its second mod: that mod and the two after it were not checked.
const LIMIT = 'Nexus API 请求次数已达上限，请在 2031-01-02T09:05:00Z 之后再试';
const STOPPED = [
  { instanceKey: 'k1', ok: true, updateAvailable: true, error: null },
  ...['k2', 'k3', 'k4'].map((k) => ({ instanceKey: k, ok: false, updateAvailable: false, error: LIMIT })),
];
const count = (fake: ReturnType<typeof installFakeShell>, name: CommandName) => fake.names().filter((n) => n === name).length;

describe('Check all', () => {
  it('shows each progress while it runs, then the summary, and rescans', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const fake = await renderApp({}, ['nexus_refresh_all']);
    // the start-up check
    await act(async () => fake.resolve('nexus_refresh_all', []));
    await go('settings');
    fireEvent.click(button('nexus-check-all'));
    await flush();
    expect(button('nexus-check-all').disabled).toBe(true);
    expect(button('nexus-update-all').disabled).toBe(true);
    expect(fake.listenerCount('nexus://progress')).toBe(1);
    act(() => fake.emit('nexus://progress', { current: 1, total: 2, instanceKey: 'k1', name: 'Alpha' }));
    expect(screen.getByTestId('nexus-refreshing').textContent).toBe('(1/2) Refreshing: Alpha');
    const scans = count(fake, 'mods_scan');
    await act(async () => fake.resolve('nexus_refresh_all', [{ ok: true, updateAvailable: true }, { ok: false, error: 'x' }]));
    await flush();
    expect(alert).toHaveBeenCalledWith('Done: 2 bound mod(s), 1 update(s), 1 failed');
    expect(count(fake, 'mods_scan')).toBe(scans + 1);
    expect(screen.queryByTestId('nexus-refreshing')).toBeNull();
    expect(fake.listenerCount('nexus://progress')).toBe(0);
    expect(button('nexus-check-all').disabled).toBe(false);
  });

  it('a check stopped by the request limit says how many were not checked and when to try again', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await renderApp({ nexus_refresh_all: [...STOPPED, { instanceKey: 'k0', ok: false, updateAvailable: false, error: 'Nexus API HTTP 404' }] });
    await go('settings');
    fireEvent.click(button('nexus-check-all'));
    await flush();
    const [text] = alert.mock.calls[0] as [string];
    expect(text.split('\n')[0]).toBe('Done: 5 bound mod(s), 1 update(s), 1 failed');
    expect(text.split('\n')[1]).toMatch(/^3 not checked: Nexus Mods request limit reached: try again after \w+ \d+, \d\d:\d\d$/);
  });

  it('a rejection shows in the failure box', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await renderApp({ nexus_refresh_all: () => Promise.reject('请求失败: timeout') });
    await go('settings');
    fireEvent.click(button('nexus-check-all'));
    await flush();
    expect(alert.mock.calls[0][0]).toMatch(/^Update check failed: /);
  });
});

describe('Update all', () => {
  const LIST = [
    { instanceKey: 'k1', name: 'Alpha', modId: 47, domain: 'ashenlattice' },
    { instanceKey: 'k2', name: null, modId: 48, domain: 'ashenlattice' },
    { instanceKey: 'k3', name: 'Gamma', modId: 49, domain: 'ashenlattice' },
  ];

  it('asks first, then requests one mod at a time, each waiting for its done, any error or 90 s, also off the page', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const listening: Array<[string, number, number]> = [];
    const fake = await renderApp({
      nexus_list_updatable: LIST,
      nexus_request_update: ({ instanceKey }) => {
        // the waiter must be up before the request goes out (beside the downloads panel's own listeners)
        listening.push([instanceKey, fake.listenerCount('nexus://update-done') - panel.done, fake.listenerCount('nexus://update-error') - panel.error]);
        return instanceKey === 'k3' ? Promise.reject('browser') : null;
      },
    });
    const panel = { done: fake.listenerCount('nexus://update-done'), error: fake.listenerCount('nexus://update-error') };
    await go('settings');
    fireEvent.click(button('nexus-update-all'));
    await flush();
    expect(window.confirm).toHaveBeenCalledWith(t('settings.nexus.confirmUpdateAll', { count: 3 }));
    expect(button('nexus-update-all').textContent).toBe('Updating 1/3: Alpha');
    expect(listening).toEqual([['k1', 1, 1]]);

    act(() => fake.emit('nexus://update-done', { instanceKey: 'k9', newInstanceKey: 'k1', modId: 1, fileId: 1, fileName: 'f' }));
    await flush();
    expect(listening).toHaveLength(1);
    act(() => fake.emit('nexus://update-done', { instanceKey: 'k1', newInstanceKey: 'k1b', modId: 47, fileId: 2, fileName: 'f' }));
    await flush();
    expect(listening).toEqual([['k1', 1, 1], ['k2', 1, 1]]);

    // leaving the page and coming back: the run goes on and the buttons stay off
    await go('mods');
    await go('settings');
    expect(button('nexus-update-all').textContent).toBe('Updating 2/3: #48');
    expect(['nexus-check-all', 'nexus-batch-bind', 'nexus-update-all', 'nexus-migrate'].map((id) => button(id).disabled)).toEqual([true, true, true, true]);

    // an error of any download ends the wait
    act(() => fake.emit('nexus://update-error', { instanceKey: 'other', error: 'x', retryable: false }));
    await flush();
    expect(listening.map((l) => l[0])).toEqual(['k1', 'k2', 'k3']);
    expect(error).toHaveBeenCalledWith('updateAll request failed', 'browser');

    const scans = count(fake, 'mods_scan');
    await advance(89999);
    expect(button('nexus-update-all').textContent).toBe('Updating 3/3: Gamma');
    await advance(1);
    expect(button('nexus-update-all').textContent).toBe('Update all (browser auth required for each)');
    expect(button('nexus-update-all').disabled).toBe(false);
    expect(count(fake, 'mods_scan')).toBe(scans + 1);
    expect(fake.listenerCount('nexus://update-done')).toBe(panel.done);
    expect(fake.listenerCount('nexus://update-error')).toBe(panel.error);
  });

  it.each([
    ['a failed list', { nexus_list_updatable: () => Promise.reject('Game path not set') }, true, /^Failed to fetch updatable list: /],
    ['an empty list', { nexus_list_updatable: [] }, true, /^No mods need updates/],
    ['a declined question', { nexus_list_updatable: LIST }, false, null],
  ] as const)('%s requests nothing', async (_n, replies, confirmed, text) => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    vi.spyOn(window, 'confirm').mockReturnValue(confirmed);
    const fake = await renderApp(replies as FakeReplies);
    await go('settings');
    fireEvent.click(button('nexus-update-all'));
    await flush();
    expect(fake.names()).not.toContain('nexus_request_update');
    if (text) expect(alert.mock.calls[0][0]).toMatch(text);
    else expect(alert).not.toHaveBeenCalled();
    expect(button('nexus-update-all').disabled).toBe(false);
  });
});

describe('Check updates of the Mods page', () => {
  it('without a key (read afresh) says so and opens Settings', async () => {
    let config = KEY;
    await renderApp({ config_get_nexus: () => config });
    config = { ...KEY, hasKey: false };
    fireEvent.click(button('btn-check-updates'));
    await flush();
    expect(screen.getByTestId('toast').textContent).toBe('Nexus API Key not configured — please go to Settings to bind it');
    expect(screen.getByTestId('settings-page')).toBeTruthy();
  });

  it('falls back on the settings read at the start and reports 0 updates too', async () => {
    let calls = 0;
    const fake = await renderApp({
      config_get_nexus: () => (calls++ === 0 ? KEY : Promise.reject('io')),
      nexus_refresh_all: [{ ok: true, updateAvailable: false }],
    });
    fireEvent.click(button('btn-check-updates'));
    await flush();
    expect(count(fake, 'nexus_refresh_all')).toBe(2);
    expect(screen.getByTestId('toast').textContent).toBe('Check complete, 0 update(s) available');
  });

  it('a check stopped by the request limit says so in an error toast, with what it found', async () => {
    const fake = await renderApp({ nexus_refresh_all: STOPPED });
    const scans = count(fake, 'mods_scan');
    fireEvent.click(button('btn-check-updates'));
    await flush();
    const toast = screen.getByTestId('toast');
    expect(toast.textContent).toMatch(/^Check stopped, 1 update\(s\) found so far: Nexus Mods request limit reached: try again after /);
    expect(toast.dataset.type).toBe('error');
    expect(count(fake, 'mods_scan')).toBe(scans + 1);
  });
});

describe('link files a scan could not read', () => {
  it('are said once each, in one toast per new list', async () => {
    const mod = (key: string, unreadableSidecar?: string) =>
      fixture<ModInfo>({ folderName: key, isFolder: true, enabled: true, instanceKey: key, unreadableSidecar });
    let list = [mod('A', '/g/mods/A/.asltmm.nexus'), mod('B')];
    // The last run stored the same list: the scan changes nothing shown, and is still said.
    localStorage.setItem('asltmm.cachedMods', JSON.stringify(list));
    await renderApp({ mods_scan: () => list });
    const toast = () => screen.queryByTestId('toast');
    expect(toast()?.textContent).toBe(
      'Could not read the Nexus link file /g/mods/A/.asltmm.nexus (damaged or too large), so its mod shows as unlinked; the file was left as it is',
    );
    expect(toast()?.dataset.type).toBe('error');
    await advance(3000);
    list = [mod('A', '/g/mods/A/.asltmm.nexus'), mod('B')];
    fireEvent.click(button('btn-refresh'));
    await flush();
    expect(toast()).toBeNull();
    list = [mod('A', '/g/mods/A/.asltmm.nexus'), mod('B', '/g/mods/B/.asltmm.nexus'), mod('C', '/g/mods/C.nexus.meta')];
    fireEvent.click(button('btn-refresh'));
    await flush();
    expect(toast()?.textContent).toBe(
      'Could not read 2 Nexus link files (damaged or too large), so their mods show as unlinked; the files were left as they are. The first: /g/mods/B/.asltmm.nexus',
    );
  });
});

describe('automatic linking after an install', () => {
  it.each([
    [2, 1, 'Auto-linked 2 on Nexus, 1 need confirmation in details'],
    [1, 0, 'Auto-linked 1 on Nexus'],
    [0, 3, '3 need confirmation in details'],
    [0, 0, null],
  ])('%d linked and %d to confirm: %j', (linked, needs, text) => {
    expect(autoBindToast(linked, needs, t)).toBe(text);
  });

  const mod = (key: string, extra: object = {}) => fixture<ModInfo>({ name: key, enabled: true, folderName: key, isFolder: true, instanceKey: key, ...extra });
  const before = [mod('old')];
  const after = [mod('old'), mod('new1'), mod('bound', { nexus: { modId: 5 } }), mod('new2'), mod('new3')];

  function run(replies: FakeReplies) {
    const fake = installFakeShell({ replies: { config_get_nexus: KEY, ...replies } });
    const showToast = vi.fn();
    const rescanMods = vi.fn(() => Promise.resolve());
    const done = autoBindNewMods({ api: () => window.api, t, showToast, rescanMods }, before, after);
    return { fake, showToast, rescanMods, done };
  }

  it('matches the new unbound mods one at a time, 200 ms apart, then one toast and a rescan', async () => {
    const { fake, showToast, rescanMods, done } = run({
      nexus_auto_bind: ({ instanceKey }) =>
        instanceKey === 'new1'
          ? { ok: true, matchedModId: 47, candidates: [] }
          : instanceKey === 'new2'
            ? { ok: false, candidates: [{ modId: 51, name: 'x' }] }
            : Promise.reject('Nexus API HTTP 500'),
    });
    await flush();
    const binds = () => fake.calls.filter((c) => c.name === 'nexus_auto_bind').map((c) => c.args.instanceKey);
    expect(binds()).toEqual(['new1']);
    await advance(199);
    expect(binds()).toEqual(['new1']);
    await advance(1);
    expect(binds()).toEqual(['new1', 'new2']);
    await advance(200);
    expect(binds()).toEqual(['new1', 'new2', 'new3']);
    expect(showToast).not.toHaveBeenCalled();
    await advance(200);
    await done;
    expect(showToast).toHaveBeenCalledWith('Auto-linked 1 on Nexus, 1 need confirmation in details');
    expect(rescanMods).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no key', { config_get_nexus: { hasKey: false } }],
    ['unreadable settings', { config_get_nexus: () => Promise.reject('io') }],
    ['nothing matched', { nexus_auto_bind: { ok: false, candidates: [] } }],
  ] as const)('%s: no toast and no rescan', async (_n, replies) => {
    const { showToast, rescanMods, done } = run(replies as FakeReplies);
    await advance(1000);
    await done;
    expect(showToast).not.toHaveBeenCalled();
    expect(rescanMods).not.toHaveBeenCalled();
  });

  it('runs after a dropped archive installs a new mod', async () => {
    const installed = [mod('drop:new')];
    const fake = await renderApp({
      mods_install_drop: { success: true, mods: installed, installed: ['New'] },
      nexus_auto_bind: { ok: true, matchedModId: 47, candidates: [] },
    });
    act(() => fake.emit('shell://drag-drop', { paths: ['/d/New.zip'] }));
    await flush();
    expect(fake.calls.filter((c) => c.name === 'nexus_auto_bind').map((c) => c.args)).toEqual([{ instanceKey: 'drop:new' }]);
    await advance(200);
    expect(screen.getByTestId('toast').textContent).toBe('Auto-linked 1 on Nexus');
  });
});
