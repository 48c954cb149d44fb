import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { applyIgnoredUpdates, IGNORED_UPDATES_KEY } from '../src/lib/ignoredUpdates';
import type { CommandName } from '../src/lib/commands';
import type { AutoBindResult, ModInfo } from '../src/lib/records';
import { parseNexusInput } from '../src/features/nexus/nexusInput';
import { NexusPanel } from '../src/features/nexus/NexusPanel';
import { fixture, installFakeShell, type FakeReplies, type Loose } from './fakeShell';
import { preparePageTests, settle } from './pageTest';

preparePageTests();

const flush = () => settle();

const unbound = fixture<ModInfo>({ name: 'Lattice Helper', version: '1.0', enabled: true, folderName: 'Helper', isFolder: true, instanceKey: 'local:Helper' });
const bound = (nexus: Partial<NonNullable<ModInfo['nexus']>> = {}) =>
  fixture<ModInfo>({
    name: 'Tweaks',
    version: '1.0',
    enabled: true,
    folderName: 'Tweaks',
    isFolder: true,
    instanceKey: 'local:Tweaks',
    nexus: {
      domain: 'ashenlattice',
      modId: 47,
      updateAvailable: true,
      cache: { fetchedAt: 't', version: '1.1', latestVersion: '1.2', latestFileId: 120 },
      ...nexus,
    },
  });

function setup(mod: ModInfo, replies: FakeReplies = {}, deferred: CommandName[] = []) {
  const fake = installFakeShell({ replies, deferred });
  const onChange = vi.fn(() => Promise.resolve());
  const onError = vi.fn();
  const view = render(<NexusPanel mod={mod} onChange={onChange} onError={onError} />);
  return { fake, onChange, onError, view };
}
const click = (id: string) => fireEvent.click(screen.getByTestId(id));
const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });

describe('parseNexusInput', () => {
  it.each([
    ['47', { modId: 47, domain: null }],
    ['  0047 ', { modId: 47, domain: null }],
    ['https://www.nexusmods.com/ashenlattice/mods/47', { modId: 47, domain: 'ashenlattice' }],
    ['https://www.nexusmods.com/ashenlattice/mods/47?tab=files', { modId: 47, domain: 'ashenlattice' }],
    ['nexusmods.com/other-game_2/mods/5', { modId: 5, domain: 'other-game_2' }],
    ['nxm://ashenlattice/mods/47/files/123', { modId: 47, domain: 'ashenlattice' }],
    ['NXM://AshenLattice/MODS/47', { modId: 47, domain: 'AshenLattice' }],
    ['see HTTPS://WWW.NEXUSMODS.COM/ashenlattice/mods/0047 here', { modId: 47, domain: 'ashenlattice' }],
  ])('%j names %j', (input, expected) => {
    expect(parseNexusInput(input)).toEqual(expected);
  });

  it.each(['', '   ', 'abc', '47a', '-47', '4.7', 'https://www.nexusmods.com/ashenlattice/47', 'https://example.com/ashenlattice/mods/47', 'nxm:///mods/47', '99999999999999999999'])(
    '%j names nothing',
    (input) => {
      expect(parseNexusInput(input)).toBeNull();
    },
  );
});

describe('unbound panel', () => {
  it('binds a pasted id without a domain and a pasted link with its domain, then rescans', async () => {
    const { fake, onChange } = setup(unbound, { nexus_bind_mod: { ok: true } });
    click('nexus-manual');
    type('nexus-paste', ' 47 ');
    click('nexus-bind');
    await flush();
    expect(onChange).toHaveBeenCalledTimes(1);
    // a successful bind closes the form
    expect(screen.queryByTestId('nexus-paste')).toBeNull();
    click('nexus-manual');
    type('nexus-paste', 'https://www.nexusmods.com/ashenlattice/mods/48');
    fireEvent.keyDown(screen.getByTestId('nexus-paste'), { key: 'Enter' });
    await flush();
    expect(fake.calls.filter((c) => c.name === 'nexus_bind_mod').map((c) => c.args)).toEqual([
      { instanceKey: 'local:Helper', modId: 47, domain: null },
      { instanceKey: 'local:Helper', modId: 48, domain: 'ashenlattice' },
    ]);
  });

  it('a text that names no mod sends nothing; a rejected bind keeps the form and shows its text', async () => {
    const { fake, onError, onChange } = setup(unbound, { nexus_bind_mod: () => Promise.reject('Nexus API HTTP 404') });
    click('nexus-manual');
    expect((screen.getByTestId('nexus-bind') as HTMLButtonElement).disabled).toBe(true);
    type('nexus-paste', 'mod forty-seven');
    click('nexus-bind');
    expect(onError).toHaveBeenLastCalledWith('Could not parse input: paste a Nexus URL or numeric Mod ID');
    expect(fake.names()).not.toContain('nexus_bind_mod');
    type('nexus-paste', '47');
    click('nexus-bind');
    await flush();
    expect(onError).toHaveBeenLastCalledWith('Nexus API HTTP 404');
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByTestId('nexus-paste')).toBeTruthy();
  });

  it('searches by the mod name, lists the hits and binds a picked one', async () => {
    const hits = [
      { modId: 47, name: 'Lattice Tweaks', author: 'Ann', imageUrl: 'https://img/47.png' },
      { modId: 51, name: 'Lattice Helper', author: null, imageUrl: null },
    ];
    const { fake } = setup(unbound, { nexus_search: hits, nexus_bind_mod: { ok: true } });
    click('nexus-manual');
    expect((screen.getByTestId('nexus-query') as HTMLInputElement).value).toBe('Lattice Helper');
    click('nexus-search');
    await flush();
    const shown = screen.getAllByTestId('nexus-hit');
    expect(shown.map((h) => h.textContent)).toEqual(['Lattice Tweaksby Ann · #47', 'Lattice Helper#51']);
    fireEvent.click(shown[1]);
    await flush();
    expect(fake.calls.filter((c) => c.name !== 'nexus_search').map((c) => c.args)).toEqual([
      { instanceKey: 'local:Helper', modId: 51, domain: null },
    ]);
    expect(fake.calls.find((c) => c.name === 'nexus_search')?.args).toEqual({ query: 'Lattice Helper' });
  });

  it('an empty search sends nothing; an empty or rejected one shows no results', async () => {
    const { fake, onError } = setup(unbound, { nexus_search: [] });
    click('nexus-manual');
    type('nexus-query', '   ');
    click('nexus-search');
    expect(fake.names()).toEqual([]);
    expect(screen.queryByTestId('nexus-no-results')).toBeNull();
    type('nexus-query', 'x');
    fireEvent.keyDown(screen.getByTestId('nexus-query'), { key: 'Enter' });
    await flush();
    expect(screen.getByTestId('nexus-no-results').textContent).toBe('No results');
    installFakeShell({ replies: { nexus_search: () => Promise.reject('Nexus API HTTP 500') } });
    click('nexus-search');
    await flush();
    expect(onError).toHaveBeenCalledWith('Nexus API HTTP 500');
    expect(screen.getByTestId('nexus-no-results')).toBeTruthy();
  });

  it.each<[string, Loose<AutoBindResult>, 'rescan' | 'candidates' | 'fail']>([
    ['a digest match rescans', { ok: true, matchedModId: 47, candidates: [] }, 'rescan'],
    ['candidates open the form with them', { ok: false, candidates: [{ modId: 51, name: 'Lattice Helper' }] }, 'candidates'],
    ['nothing found asks for a manual bind', { ok: false, candidates: [] }, 'fail'],
  ])('auto match: %s', async (_name, reply, outcome) => {
    const { onChange, onError } = setup(unbound, { nexus_auto_bind: reply });
    click('nexus-auto');
    await flush();
    expect(onChange).toHaveBeenCalledTimes(outcome === 'rescan' ? 1 : 0);
    expect(screen.queryAllByTestId('nexus-hit').map((h) => h.dataset.modId)).toEqual(outcome === 'candidates' ? ['51'] : []);
    if (outcome === 'fail') expect(onError).toHaveBeenCalledWith('Could not auto-match a mod on Nexus, please bind manually');
    else expect(onError).not.toHaveBeenCalled();
  });

  it('names a link file that could not be read; a mod without one shows nothing of the kind', () => {
    const view = setup(fixture<ModInfo>({ ...unbound, unreadableSidecar: '/g/mods/Helper/.asltmm.nexus' })).view;
    expect(screen.getByTestId('nexus-sidecar-unreadable').textContent).toBe(
      "This mod's link file could not be read (damaged or too large) and was left as it is; linking again replaces it:" +
        '/g/mods/Helper/.asltmm.nexus',
    );
    view.rerender(<NexusPanel mod={unbound} onChange={() => {}} onError={() => {}} />);
    expect(screen.queryByTestId('nexus-sidecar-unreadable')).toBeNull();
  });

  it('auto match is disabled while it runs and shows a rejection localised', async () => {
    const { fake, onError } = setup(unbound, {}, ['nexus_auto_bind']);
    click('nexus-auto');
    expect((screen.getByTestId('nexus-auto') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fake.reject('nexus_auto_bind', '尚未配置 Nexus API Key（请到设置页粘贴）'));
    await flush();
    expect(onError.mock.calls[0][0]).not.toContain('尚未配置');
    expect((screen.getByTestId('nexus-auto') as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('bound panel', () => {
  it('shows the page data and the update, with Update now and Ignore', () => {
    setup(bound());
    expect(screen.getByTestId('nexus-mod-id').textContent).toBe('#47');
    expect(screen.getByTestId('nexus-latest').textContent).toBe('1.1');
    expect(screen.getByTestId('nexus-new-version').textContent).toBe('New version available: local v1.0 → v1.2');
    expect(screen.getByTestId('nexus-update-now')).toBeTruthy();
    expect(screen.getByTestId('nexus-ignore').title).toMatch(/^Ignore this version/);
  });

  it('ignore stores the latest file and version under the mod id; restore removes it; both rescan', async () => {
    localStorage.setItem(IGNORED_UPDATES_KEY, JSON.stringify({ 9: { fileId: 1, version: '0.1' } }));
    const { onChange, view } = setup(bound());
    click('nexus-ignore');
    expect(JSON.parse(localStorage.getItem(IGNORED_UPDATES_KEY) as string)).toEqual({
      9: { fileId: 1, version: '0.1' },
      47: { fileId: 120, version: '1.2' },
    });
    view.rerender(
      <NexusPanel mod={bound({ updateAvailable: false, ignoredUpdate: true })} onChange={onChange} onError={() => {}} />,
    );
    expect(screen.getByTestId('nexus-ignored').textContent).toContain('Ignored v1.2');
    expect(screen.queryByTestId('nexus-update-now')).toBeNull();
    click('nexus-restore');
    expect(JSON.parse(localStorage.getItem(IGNORED_UPDATES_KEY) as string)).toEqual({ 9: { fileId: 1, version: '0.1' } });
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it('ignores an update known only from the mod info, by that version', () => {
    const onlyInfo = bound({ cache: { fetchedAt: 't', version: '1.3' } });
    setup(onlyInfo);
    expect(screen.getByTestId('nexus-new-version').textContent).toBe('New version available: local v1.0 → v1.3');
    click('nexus-ignore');
    expect(JSON.parse(localStorage.getItem(IGNORED_UPDATES_KEY) as string)).toEqual({ 47: { fileId: null, version: '1.3' } });
    const [after] = applyIgnoredUpdates([onlyInfo]);
    expect(after.nexus).toMatchObject({ updateAvailable: false, ignoredUpdate: true });
    // A newer version on the page shows the update again.
    const [newer] = applyIgnoredUpdates([bound({ cache: { fetchedAt: 't', version: '1.4' } })]);
    expect(newer.nexus?.updateAvailable).toBe(true);
  });

  it('opens the page of the binding, checks for an update and unlinks only when confirmed', async () => {
    const { fake, onChange, onError } = setup(bound({ domain: 'otherdomain' }), {
      shell_open_url: null,
      nexus_refresh_one: { ok: true, updateAvailable: false },
      nexus_unbind_mod: null,
    });
    click('nexus-open-page');
    click('nexus-check-update');
    await flush();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    click('nexus-unlink');
    expect(fake.names()).not.toContain('nexus_unbind_mod');
    click('nexus-unlink');
    await flush();
    expect(confirm).toHaveBeenCalledWith('Unlink this mod from Nexus?');
    expect(fake.calls).toEqual([
      { name: 'shell_open_url', args: { url: 'https://www.nexusmods.com/otherdomain/mods/47' } },
      { name: 'nexus_refresh_one', args: { instanceKey: 'local:Tweaks' } },
      { name: 'nexus_unbind_mod', args: { instanceKey: 'local:Tweaks' } },
    ]);
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(onError).not.toHaveBeenCalled();
  });
});

describe('update stage', () => {
  const key = 'local:Tweaks';

  it('follows the events of its key from the request to done, then clears 4 s after the rescan', async () => {
    vi.useFakeTimers();
    const { fake, onChange } = setup(bound(), { nexus_request_update: null });
    await flush();
    click('nexus-update-now');
    await flush();
    expect(fake.calls.at(-1)).toEqual({ name: 'nexus_request_update', args: { instanceKey: key } });
    const stage = () => screen.queryByTestId('nexus-stage');
    expect(stage()?.dataset.stage).toBe('waiting');
    expect(stage()?.querySelector('b')?.textContent).toBe('Mod Manager Download');
    expect(screen.queryByTestId('nexus-update-now')).toBeNull();

    act(() => fake.emit('nexus://update-waiting', { instanceKey: key, modId: 47, domain: 'ashenlattice', url: 'u' }));
    expect(stage()?.dataset.stage).toBe('waiting');
    act(() => fake.emit('nexus://download-progress', { instanceKey: 'local:Other', downloaded: 1, total: 2, fileName: 'x' }));
    expect(stage()?.dataset.stage).toBe('waiting');
    act(() => fake.emit('nexus://download-progress', { instanceKey: key, downloaded: 5120, total: null, fileName: 'New-1.2.zip' }));
    expect(stage()?.textContent).toBe('Downloading: New-1.2.zip5 KB');
    act(() => fake.emit('nexus://download-progress', { instanceKey: key, downloaded: 3000, total: 2000, fileName: 'New-1.2.zip' }));
    expect(screen.getByTestId('nexus-stage-bar').style.width).toBe('100%');
    act(() => fake.emit('nexus://update-waiting', { instanceKey: key, stage: 'extracting' }));
    expect(stage()?.textContent).toBe('Extracting and replacing files…');
    expect(screen.queryByTestId('nexus-stage-cancel')).toBeNull();
    // the copy may come back under a new key
    act(() => fake.emit('nexus://update-done', { instanceKey: 'old', newInstanceKey: key, modId: 47, fileId: 120, fileName: 'New-1.2.zip' }));
    expect(stage()?.textContent).toBe('Update complete');
    await flush();
    expect(onChange).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(3999));
    expect(stage()).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(stage()).toBeNull();
  });

  it('takes an error of its own key or of none, not of another mod; Cancel drops the pending request', async () => {
    const { fake } = setup(bound(), { nexus_cancel_pending: null });
    await flush();
    act(() => fake.emit('nexus://update-error', { instanceKey: 'local:Other', error: 'other failed', retryable: true }));
    expect(screen.queryByTestId('nexus-stage')).toBeNull();
    act(() => fake.emit('nexus://update-error', { error: '无法解析 NXM 链接: nxm://x' }));
    expect(screen.getByTestId('nexus-stage').textContent).toContain('Cannot parse the NXM link: nxm://x');
    act(() => fake.emit('nexus://update-error', { instanceKey: key, error: 'download failed', retryable: false }));
    expect(screen.getByTestId('nexus-stage').textContent).toBe('download failedCancel');
    click('nexus-stage-cancel');
    expect(fake.calls).toEqual([{ name: 'nexus_cancel_pending', args: { instanceKey: key } }]);
    expect(screen.queryByTestId('nexus-stage')).toBeNull();
    expect(screen.getByTestId('nexus-update-now')).toBeTruthy();
  });

  it('a rejected request shows its text in the box and the localised text through onError', async () => {
    const { onError } = setup(bound(), { nexus_request_update: () => Promise.reject('该 mod 尚未关联到 Nexus') });
    await flush();
    click('nexus-update-now');
    await flush();
    expect(screen.getByTestId('nexus-stage').dataset.stage).toBe('error');
    expect(screen.getByTestId('nexus-stage').textContent).toContain('该 mod 尚未关联到 Nexus');
    expect(onError.mock.calls[0][0]).not.toBe('该 mod 尚未关联到 Nexus');
  });

  it('starts afresh for another mod and drops the subscriptions of the old key', async () => {
    const { fake, view } = setup(bound());
    await flush();
    act(() => fake.emit('nexus://update-waiting', { instanceKey: 'local:Tweaks' }));
    expect(screen.getByTestId('nexus-stage')).toBeTruthy();
    expect(fake.listenerCount('nexus://update-error')).toBe(1);
    const other = { ...bound(), instanceKey: 'local:Other' };
    view.rerender(<NexusPanel mod={other} onChange={() => {}} onError={() => {}} />);
    await flush();
    expect(screen.queryByTestId('nexus-stage')).toBeNull();
    for (const e of ['nexus://update-waiting', 'nexus://download-progress', 'nexus://update-done', 'nexus://update-error'] as const) {
      expect(fake.listenerCount(e)).toBe(1);
    }
    act(() => fake.emit('nexus://update-waiting', { instanceKey: 'local:Tweaks' }));
    expect(screen.queryByTestId('nexus-stage')).toBeNull();
    view.unmount();
    expect(fake.listenerCount('nexus://update-error')).toBe(0);
  });

  it('a panel closed before its subscriptions are made drops them as they arrive', async () => {
    const fake = installFakeShell();
    const offs: Array<ReturnType<typeof vi.fn>> = [];
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => {
      release = r;
    });
    fake.listen.mockImplementation(() => {
      const off = vi.fn();
      offs.push(off);
      return gate.then(() => off);
    });
    const view = render(<NexusPanel mod={bound()} onChange={() => {}} onError={() => {}} />);
    view.unmount();
    expect(offs).toHaveLength(4);
    expect(offs.every((off) => off.mock.calls.length === 0)).toBe(true);
    await act(async () => {
      release();
      await gate;
    });
    await flush();
    expect(offs.every((off) => off.mock.calls.length === 1)).toBe(true);
  });
});
