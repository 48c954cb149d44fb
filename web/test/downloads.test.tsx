import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DownloadsPanel } from '../src/features/nexus/DownloadsPanel';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import {
  formatDownloadSize,
  reduceDownloads,
  type DownloadAction,
  type DownloadEntries,
  type UpsertContext,
} from '../src/lib/downloads';
import type { ModInfo } from '../src/lib/records';
import { installFakeShell, type FakeShell } from './fakeShell';

const ctx = (now: number, names: Record<string, string> = {}): UpsertContext => ({
  now,
  names: new Map(Object.entries(names)),
  newModName: 'NEW',
});

function run(actions: DownloadAction[], names: Record<string, string> = {}): DownloadEntries {
  return actions.reduce<DownloadEntries>((entries, a, i) => reduceDownloads(entries, a, ctx(1000 + i, names)), {});
}

describe('the entries', () => {
  const fresh = '__nxm_install_47_120';
  it.each<[string, DownloadAction[], Record<string, string>, string]>([
    ['the mod list first', [{ type: 'waiting', payload: { instanceKey: 'k', name: 'From event' } }], { k: 'Listed' }, 'Listed'],
    ['then the event', [{ type: 'waiting', payload: { instanceKey: 'k', name: 'From event' } }], {}, 'From event'],
    [
      'then the earlier name',
      [
        { type: 'waiting', payload: { instanceKey: fresh, stage: 'downloading', name: 'Tweaks' } },
        { type: 'progress', payload: { instanceKey: fresh, downloaded: 1, total: 2, fileName: 'a.zip' } },
      ],
      {},
      'Tweaks',
    ],
    ['a fresh install before its name', [{ type: 'waiting', payload: { instanceKey: fresh, stage: 'downloading' } }], {}, 'NEW'],
    ['else the key', [{ type: 'progress', payload: { instanceKey: '/m/Foo', downloaded: 1, total: null, fileName: 'f' } }], {}, '/m/Foo'],
  ])('names an entry by %s', (_, actions, names, name) => {
    const entries = run(actions, names);
    expect(Object.values(entries).map((e) => e.name)).toEqual([name]);
  });

  it('keeps createdAt, moves with pause, progress and retry, and drops empty keys', () => {
    const entries = run([
      { type: 'waiting', payload: { instanceKey: 'k' } },
      { type: 'waiting', payload: { instanceKey: '' } },
      { type: 'progress', payload: { instanceKey: 'k', downloaded: 10, total: 100, fileName: 'a.zip' } },
      { type: 'pause', instanceKey: 'k' },
    ]);
    expect(entries.k).toMatchObject({ stage: 'paused', createdAt: 1000, updatedAt: 1003, downloaded: 10, total: 100 });
    expect(Object.keys(entries)).toEqual(['k']);
    // A progress event after the click on pause shows the download running again.
    const after = reduceDownloads(entries, { type: 'progress', payload: { instanceKey: 'k', downloaded: 20, total: 100, fileName: 'a.zip' } }, ctx(2000));
    expect(after.k.stage).toBe('downloading');
    const failed = reduceDownloads(after, { type: 'error', instanceKey: 'k', error: 'boom', retryable: true }, ctx(2001));
    expect(failed.k).toMatchObject({ stage: 'error', error: 'boom', retryable: true });
    const retried = reduceDownloads(failed, { type: 'retry', instanceKey: 'k' }, ctx(2002));
    expect(retried.k).toMatchObject({ stage: 'waiting', error: undefined, retryable: false, createdAt: 1000 });
  });

  it('gathers keyless errors in "__global__", never retryable', () => {
    const entries = run([
      { type: 'error', error: 'first', retryable: true },
      { type: 'error', error: 'second' },
      { type: 'retry', instanceKey: '__global__' },
    ]);
    expect(entries).toEqual({
      __global__: expect.objectContaining({ stage: 'error', error: 'second', retryable: false, createdAt: 1000 }),
    });
  });

  it('removes on cancel and expires only a still finished entry', () => {
    const done = run([
      { type: 'waiting', payload: { instanceKey: 'a' } },
      { type: 'done', payload: { instanceKey: 'a', newInstanceKey: null, modId: 1, fileId: 2, fileName: 'a.zip' } },
      { type: 'waiting', payload: { instanceKey: 'b' } },
    ]);
    expect(reduceDownloads(done, { type: 'remove', instanceKey: 'b' }, ctx(5))).not.toHaveProperty('b');
    expect(reduceDownloads(done, { type: 'expire', instanceKey: 'a' }, ctx(5))).not.toHaveProperty('a');
    const restarted = reduceDownloads(done, { type: 'waiting', payload: { instanceKey: 'a', stage: 'downloading' } }, ctx(5));
    expect(reduceDownloads(restarted, { type: 'expire', instanceKey: 'a' }, ctx(6))).toHaveProperty('a');
  });

  it.each<[number | null | undefined, string]>([
    [undefined, ''],
    [null, ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 524288, '5.5 MB'],
  ])('formatDownloadSize(%s) is "%s"', (bytes, text) => {
    expect(formatDownloadSize(bytes)).toBe(text);
  });
});

describe('DownloadsPanel', () => {
  let fake: FakeShell;
  const mods = [{ name: 'Foo', instanceKey: '/g/mods/Foo', folderName: 'Foo', isFolder: true, enabled: true }] as ModInfo[];

  beforeAll(() => {
    fake = installFakeShell({
      replies: {
        nexus_pause_download: null,
        nexus_resume_download: null,
        nexus_cancel_pending: null,
        nexus_cancel_download: null,
        nexus_retry_download: () => Promise.reject('找不到可重试的下载，请重新从 Nexus 触发'),
      },
    });
    installBridge();
  });
  beforeEach(async () => {
    await changeLanguage('en-US');
    fake.calls.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  const entry = () => screen.getByTestId('download-entry');
  const send = (event: string, payload: unknown) => act(() => fake.emit(event, payload));

  it('subscribes once, is hidden without entries, and steers a download', async () => {
    const refresh = vi.fn(() => Promise.resolve());
    const { rerender } = render(<DownloadsPanel mods={mods} onRefresh={refresh} />);
    await act(async () => {});
    rerender(<DownloadsPanel mods={[...mods]} onRefresh={refresh} />);
    expect(fake.listenerCount('nexus://download-progress')).toBe(1);
    expect(screen.queryByTestId('downloads-panel')).toBeNull();

    send('nexus://update-waiting', { instanceKey: '/g/mods/Foo', stage: 'downloading' });
    send('nexus://download-progress', { instanceKey: '/g/mods/Foo', downloaded: 512 * 1024, total: 2 * 1048576, fileName: 'Foo-1.1.zip' });
    expect(within(entry()).getByText('Foo')).toBeTruthy();
    expect(screen.getByTestId('download-line').textContent).toBe('512.0 KB / 2.0 MB · Foo-1.1.zip');
    expect(screen.getByTestId('download-bar').style.width).toBe('25%');
    expect(screen.getByTestId('downloads-header').textContent).toContain('Active 1');

    fireEvent.click(screen.getByTestId('download-pause'));
    expect(entry().dataset.stage).toBe('paused');
    expect(screen.getByTestId('download-line').textContent).toBe('Paused · 512.0 KB / 2.0 MB');
    fireEvent.click(screen.getByTestId('download-resume'));
    expect(entry().dataset.stage).toBe('downloading');
    await act(async () => fireEvent.click(screen.getByTestId('download-cancel')));
    expect(fake.names()).toEqual(['nexus_pause_download', 'nexus_resume_download', 'nexus_cancel_pending', 'nexus_cancel_download']);
    expect(fake.calls.every((c) => c.args.instanceKey === '/g/mods/Foo')).toBe(true);
    expect(screen.queryByTestId('downloads-panel')).toBeNull();
  });

  it('shows a size without total and no bar, a failed retry, and the 8000 ms removal after the rescan', async () => {
    vi.useFakeTimers();
    const refresh = vi.fn(() => Promise.resolve());
    render(<DownloadsPanel mods={mods} onRefresh={refresh} />);
    await act(async () => {});
    send('nexus://download-progress', { instanceKey: '__nxm_install_5_6', downloaded: 100, total: null, fileName: 'x.zip' });
    expect(screen.getByTestId('download-line').textContent).toBe('100 B · x.zip');
    expect(screen.queryByTestId('download-bar')).toBeNull();
    expect(within(entry()).getByText('Installing new mod…')).toBeTruthy();

    send('nexus://update-error', { instanceKey: '__nxm_install_5_6', error: 'download 请求失败: reset', retryable: true });
    await act(async () => fireEvent.click(screen.getByTestId('download-retry')));
    expect(entry().dataset.stage).toBe('error');
    expect(screen.queryByTestId('download-retry')).toBeNull();
    fireEvent.click(screen.getByTestId('download-dismiss'));

    send('nexus://update-done', { instanceKey: '/g/mods/Foo', newInstanceKey: '/g/mods/Foo', modId: 1, fileId: 2, fileName: 'Foo-1.1.zip' });
    await act(async () => {});
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('download-line').textContent).toBe('Installed: Foo-1.1.zip');
    await act(async () => vi.advanceTimersByTime(7999));
    expect(screen.queryByTestId('download-entry')).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.queryByTestId('downloads-panel')).toBeNull();
  });
});
