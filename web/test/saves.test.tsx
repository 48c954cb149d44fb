import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, i18n } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import type { ProgressSummary, SaveSlot, SavesResult } from '../src/lib/records';
import { SavesPage } from '../src/features/saves/SavesPage';
import { formatDateTime, playtimeText } from '../src/features/saves/saveText';
import { fixture, installFakeShell, type FakeReplies, type Loose } from './fakeShell';

beforeAll(() => {
  installFakeShell();
  installBridge();
});
beforeEach(async () => {
  await changeLanguage('en-US');
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = () =>
  act(async () => {
    for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  });

const summary = (p: Loose<ProgressSummary> = {}) =>
  fixture<ProgressSummary>({
    totalPlaytime: 0, floorsClimbed: 0, currentScore: 0, totalUnlocks: 0, discoveredCards: 0, discoveredRelics: 0,
    epochs: 0, characters: [], uniqueId: '', ...p,
  });

const slot = (p: Loose<SaveSlot>) =>
  fixture<SaveSlot>({ modded: false, path: '/s', hasProgress: true, hasPrefs: true, empty: false, lastModified: null, size: 0, summary: null, ...p });

describe('formatDateTime', () => {
  const local = new Date(2024, 0, 5, 7, 3, 9);
  it.each([
    [null, 'en-US', '—'],
    [undefined, 'en-US', '—'],
    ['', 'en-US', '—'],
    ['no date', 'en-US', ''],
    [local, 'en-US', '01/05, 07:03 AM'],
    [local, 'zh-CN', '01/05 07:03'],
    [local, '', '01/05, 07:03 AM'],
  ] as const)('%s in %s gives %j', (value, lang, text) => {
    expect(formatDateTime(value as string | Date | null | undefined, lang)).toBe(text);
  });

  it('reads the back end’s UTC texts as the same instant', () => {
    const iso = '2024-03-01T12:34:56Z';
    expect(formatDateTime(iso, 'en-US')).toBe(formatDateTime(new Date(Date.UTC(2024, 2, 1, 12, 34, 56)), 'en-US'));
  });
});

describe('playtime', () => {
  it.each([
    [0, '0 min', '0 分钟'],
    [undefined, '0 min', '0 分钟'],
    [59, '0 min', '0 分钟'],
    [3599, '59 min', '59 分钟'],
    [3600, '1h 0m', '1 小时 0 分钟'],
    [7322, '2h 2m', '2 小时 2 分钟'],
  ])('%s seconds', async (seconds, en, zh) => {
    expect(playtimeText(seconds, i18n.t.bind(i18n))).toBe(en);
    await changeLanguage('zh-CN');
    expect(playtimeText(seconds, i18n.t.bind(i18n))).toBe(zh);
  });
});

const FULL: SavesResult = fixture<SavesResult>({
  slots: [
    slot({
      slot: 'profile1',
      size: 1536,
      lastModified: '2024-03-01T12:34:56Z',
      summary: summary({
        totalPlaytime: 3725,
        currentScore: 1234567,
        floorsClimbed: 42,
        discoveredCards: 7,
        discoveredRelics: 3,
        epochs: 2,
        characters: [
          { id: 'CHARACTER.WARDEN', name: '守望者', wins: 3, losses: 1, maxAscension: 4, playtime: 9, bestStreak: 2 },
          { id: 'CHARACTER.FOO', name: 'FOO', wins: 1, losses: 0, maxAscension: 0, playtime: 0, bestStreak: 0 },
        ],
      }),
    }),
    slot({ slot: 'profile2', modded: true, size: 1023, summary: null, lastModified: null }),
    slot({ slot: 'profile3', empty: true, hasProgress: false, hasPrefs: false }),
  ],
  backups: [
    { name: 'auto_backup_profile2_2024-03-01T00-00-00.zip', path: '/b/two.zip', size: 2048, time: '' },
    { name: 'auto_backup_profile1_2024-03-01T00-00-00.zip', path: '/b/one.zip', size: 10, time: '2024-03-01T12:34:56Z' },
  ],
});

async function renderPage(replies: FakeReplies = {}) {
  const fake = installFakeShell({ replies: { saves_scan: FULL, ...replies } });
  render(<SavesPage />);
  await flush();
  return fake;
}

const card = (id: string) => screen.getByTestId(id);
const toast = () => screen.queryByTestId('toast');

describe('SavesPage', () => {
  it('shows six cards: a summary, a slot without one, and empty ones; the backups in the order received', async () => {
    await renderPage();
    const one = card('slot-profile1');
    expect(within(one).getByTestId('slot-badge').textContent).toBe('Has data');
    expect(within(one).getByTestId('summary-playtime').textContent).toBe('1h 2m');
    expect(within(one).getByTestId('summary-score').textContent).toBe('1,234,567');
    expect(within(one).getByTestId('summary-floors').textContent).toBe('42');
    expect(within(one).getByTestId('summary-discovered').textContent).toBe('7 cards / 3 relics');
    const rows = within(one).getAllByTestId('character-row');
    expect(rows.map((r) => r.textContent)).toEqual(['Warden3W/1LA4', 'FOO1W/0L']);
    expect(within(rows[1]).queryByTestId('ascension')).toBeNull();
    expect(one.textContent).toContain('Completed 2 run(s)');
    expect(within(one).getByTestId('slot-meta').textContent).toBe(`1.5 KB · ${formatDateTime('2024-03-01T12:34:56Z', 'en-US')}`);
    expect((within(one).getByTestId('btn-export') as HTMLButtonElement).disabled).toBe(false);

    const twoModded = card('slot-profile2-modded');
    expect(twoModded.textContent).toContain('MOD');
    expect(within(twoModded).getByTestId('slot-plain').textContent).toBe('Size: 1023 BModified: —');

    for (const id of ['slot-profile2', 'slot-profile3', 'slot-profile1-modded', 'slot-profile3-modded']) {
      expect(within(card(id)).getByTestId('slot-badge').textContent).toBe('Empty');
      expect(card(id).textContent).toContain('No save data');
      expect((within(card(id)).getByTestId('btn-export') as HTMLButtonElement).disabled).toBe(true);
      expect((within(card(id)).getByTestId('btn-import') as HTMLButtonElement).disabled).toBe(false);
    }
    expect(screen.getAllByTestId('backup-name').map((e) => e.textContent)).toEqual([
      'auto_backup_profile2_2024-03-01T00-00-00.zip',
      'auto_backup_profile1_2024-03-01T00-00-00.zip',
    ]);
    expect(screen.getAllByTestId('backup-row')[0].textContent).toContain('— · 2.0 KB');
    expect(screen.queryByTestId('no-game-saves')).toBeNull();
  });

  it('without a saves root: six empty cards, no backup section and the hint', async () => {
    await renderPage({ saves_scan: { slots: [], backups: [] } });
    expect(screen.getAllByText('No save data')).toHaveLength(6);
    expect(screen.queryByTestId('section-backups')).toBeNull();
    expect(screen.getByTestId('no-game-saves').textContent).toBe(
      'No game saves detectedRun the game once to create the saves folder',
    );
  });

  const outcomes = [
    ['success', { success: true, error: null }, 'Save exported', 'success', 2],
    ['a refusal', { success: false, error: '该存档槽位为空' }, 'This save slot is empty', 'error', 1],
    ['a refusal the localiser knows', { success: false, error: '游戏已在运行' }, 'Game is already running', 'error', 1],
    ['a dismissed dialog', { success: false, error: null }, null, null, 1],
    ['a rejection', 'reject', 'No space left on device', 'error', 1],
  ] as const;

  it.each(outcomes)('export: %s', async (_name, reply, text, type, scans) => {
    const fake = await renderPage({
      saves_export: () => (reply === 'reject' ? Promise.reject('No space left on device') : reply),
    });
    fireEvent.click(within(card('slot-profile1')).getByTestId('btn-export'));
    await flush();
    expect(fake.calls.find((c) => c.name === 'saves_export')?.args).toEqual({ opts: { slot: 'profile1', modded: false } });
    expect(toast()?.textContent ?? null).toBe(text);
    expect(toast()?.getAttribute('data-type') ?? null).toBe(type);
    expect(fake.names().filter((n) => n === 'saves_scan')).toHaveLength(scans);
  });

  it('import sends the modded flag and reloads; its toast ends after 3000 ms', async () => {
    const fake = await renderPage({ saves_import: { success: true, error: null } });
    vi.useFakeTimers();
    fireEvent.click(within(card('slot-profile3-modded')).getByTestId('btn-import'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(fake.calls.find((c) => c.name === 'saves_import')?.args).toEqual({ opts: { slot: 'profile3', modded: true } });
    expect(toast()?.textContent).toBe('Save imported (original was auto-backed up)');
    expect(fake.names().filter((n) => n === 'saves_scan')).toHaveLength(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2999);
    });
    expect(toast()).not.toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(toast()).toBeNull();
  });

  it('deletes a backup at once, without a question, and lists the rest', async () => {
    let listed = FULL;
    const fake = await renderPage({
      saves_scan: () => listed,
      saves_delete_backup: () => {
        listed = { ...FULL, backups: FULL.backups.slice(1) };
        return { success: true, error: null };
      },
    });
    fireEvent.click(screen.getAllByTestId('btn-delete-backup')[0]);
    await flush();
    expect(fake.calls.find((c) => c.name === 'saves_delete_backup')?.args).toEqual({ backupPath: '/b/two.zip' });
    expect(toast()?.textContent).toBe('Backup deleted');
    expect(screen.getAllByTestId('backup-row')).toHaveLength(1);
  });

  it('speaks Chinese', async () => {
    await changeLanguage('zh-CN');
    await renderPage({ saves_export: { success: true, error: null } });
    expect(screen.getByText('存档管理')).toBeTruthy();
    expect(within(card('slot-profile1')).getByTestId('summary-discovered').textContent).toBe('7 卡 / 3 遗物');
    expect(within(card('slot-profile1')).getAllByTestId('character-row')[0].textContent).toBe('守望者3胜/1负A4');
    fireEvent.click(within(card('slot-profile1')).getByTestId('btn-export'));
    await flush();
    expect(toast()?.textContent).toBe('存档导出成功');
  });
});
