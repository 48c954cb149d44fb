import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../src/App';
import { CrashDialog } from '../src/features/game/CrashDialog';
import { changeLanguage } from '../src/i18n';
import { createApi, installBridge, startGameStatePoller } from '../src/lib/bridge';
import type { CommandName } from '../src/lib/commands';
import { GAME_POLL_MS, gameWatch } from '../src/lib/gameStatePoller';
import type { CrashReport } from '../src/lib/records';
import { fixture, installFakeShell, type FakeReplies } from './fakeShell';

const REJECT = Symbol('reject');
type Tick = string | typeof REJECT;

/** game_get_state answering the given replies in turn (the last one repeats). */
function states(...replies: Tick[]) {
  let i = 0;
  return () => {
    const r = replies[Math.min(i++, replies.length - 1)];
    return r === REJECT ? Promise.reject('Command game_get_state not found') : r;
  };
}

const countOf = (fake: ReturnType<typeof installFakeShell>, name: string) => fake.names().filter((n) => n === name).length;

const tick = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

const FULL_REPORT = fixture<CrashReport>({
  issues: [
    { reason: '内存不足', detail: '游戏耗尽内存。尝试关闭后台程序，或减少加载的 MOD 数量。', mods: [] },
    { reason: 'MOD 清单格式错误', detail: '以下 MOD 的 manifest 文件缺少 id 字段: Foo, Bar', mods: ['Foo', 'Bar'] },
  ],
  logFile: 'godot2026-01-02T10.11.12.log',
  errorCount: 7,
  warnCount: 3,
  involvedMods: [
    { name: 'Foo', errorCount: 5, sample: 'res://mods/Foo/Foo.dll failed to load' },
    { name: 'Bar', errorCount: 1, sample: 'manifest 格式不正确，MOD 未加载' },
  ],
  loadedMods: ['Baz'],
  notices: ['baz.id/config.json: config.json 不是 MOD 清单，是配置文件（MOD 已正常加载）'],
});

beforeAll(() => {
  installFakeShell();
  installBridge();
});

beforeEach(async () => {
  vi.useFakeTimers({ shouldAdvanceTime: false });
  localStorage.clear();
  await changeLanguage('en-US');
});

afterEach(() => {
  if (gameWatch.timer !== null) clearInterval(gameWatch.timer);
  Object.assign(gameWatch, { timer: null, lastState: 'idle', onStateChanged: null, onExited: null });
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('game-state poller', () => {
  function follow() {
    const seen: unknown[] = [];
    const api = createApi();
    api.onGameStateChanged((s) => seen.push(s));
    api.onGameExited((e) => seen.push(e));
    return { api, seen };
  }

  it.each<[string, Tick[], unknown[], number]>([
    ['a run: launching, seen running, ended', ['launching', 'running', 'running', 'idle'], ['running', 'idle', { quick: false }], 4],
    ['a launch that never showed the game', ['idle'], ['idle', { quick: true }], 1],
    ['failed reads are skipped', [REJECT, 'running', REJECT, 'idle'], ['running', 'idle', { quick: false }], 4],
  ])('%s', async (_name, replies, want, calls) => {
    const fake = installFakeShell({ replies: { game_launch: { success: true, method: 'steam' }, game_get_state: states(...replies) } });
    const { api, seen } = follow();
    await api.launchGame();
    // "launching" is noted without a callback
    expect(gameWatch.lastState).toBe('launching');
    expect(seen).toEqual([]);
    await tick(GAME_POLL_MS * (calls + 3));
    expect(seen).toEqual(want);
    // stopped at the first "idle"
    expect(countOf(fake, 'game_get_state')).toBe(calls);
    expect(gameWatch.timer).toBeNull();
  });

  it('asks first 2000 ms after the start, runs one interval, and stops at "idle" even without a change', async () => {
    const fake = installFakeShell({ replies: { game_get_state: 'idle' } });
    const { seen } = follow();
    startGameStatePoller();
    startGameStatePoller();
    await tick(GAME_POLL_MS - 1);
    expect(countOf(fake, 'game_get_state')).toBe(0);
    await tick(1);
    expect(countOf(fake, 'game_get_state')).toBe(1);
    await tick(GAME_POLL_MS * 3);
    expect(countOf(fake, 'game_get_state')).toBe(1);
    expect(seen).toEqual([]);
  });

  it('a refused launch starts nothing', async () => {
    const fake = installFakeShell({
      replies: { game_launch: { success: false, error: '游戏已在运行', method: null }, game_get_state: 'running' },
    });
    await expect(createApi().launchGame()).resolves.toEqual({ success: false, error: '游戏已在运行', method: null });
    await tick(GAME_POLL_MS * 2);
    expect(countOf(fake, 'game_get_state')).toBe(0);
    expect(gameWatch.lastState).toBe('idle');
  });
});

describe('the App and the game', () => {
  function renderWith(replies: FakeReplies, deferred: CommandName[] = []) {
    const fake = installFakeShell({ replies: { app_init: { gamePath: '/g' }, mods_scan: [], mods_scan_unmanaged: [], config_get_nexus: { hasKey: false }, ...replies }, deferred });
    render(<App />);
    return fake;
  }
  const button = () => screen.getByTestId('btn-launch') as HTMLButtonElement;

  it('follows a game found running at start to its end and analyses that run', async () => {
    const fake = renderWith({
      game_get_state: states('running', 'running', 'idle'),
      game_get_version: { version: '0.9.3' },
      game_analyze_crash: FULL_REPORT,
    });
    await tick(0);
    expect(button().textContent).toBe('Game running');
    expect(button().disabled).toBe(true);
    expect(screen.getByTestId('launch-running-dot')).toBeTruthy();
    await tick(GAME_POLL_MS);
    expect(screen.queryByTestId('crash-dialog')).toBeNull();
    await tick(GAME_POLL_MS);
    expect(button().textContent).toBe('Launch game');
    expect(button().disabled).toBe(false);
    expect(screen.getByTestId('crash-dialog')).toBeTruthy();
    expect(fake.names().filter((n) => n.startsWith('game_'))).toEqual([
      'game_get_state',
      'game_get_version',
      'game_get_state',
      'game_get_state',
      'game_get_version',
      'game_analyze_crash',
    ]);
  });

  it('does not poll when the game is idle at start', async () => {
    const fake = renderWith({ game_get_state: 'idle' });
    await tick(GAME_POLL_MS * 3);
    expect(countOf(fake, 'game_get_state')).toBe(1);
  });

  it('keeps the idle look after a launch; a second click is refused with a toast; the run then shows', async () => {
    const fake = renderWith({
      game_get_state: states('idle', 'launching', 'running', 'running', 'idle'),
      game_launch: () => (gameWatch.timer === null ? { success: true, method: 'direct' } : { success: false, error: '游戏已在运行' }),
      game_analyze_crash: fixture<CrashReport>({ issues: [], errorCount: 0 }),
    });
    await tick(0);
    fireEvent.click(button());
    await tick(0);
    expect(button().textContent).toBe('Launch game');
    expect(button().disabled).toBe(false);
    fireEvent.click(button());
    await tick(0);
    expect(countOf(fake, 'game_launch')).toBe(2);
    expect(screen.getByTestId('toast').textContent).toBe('Game is already running');
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('error');

    await tick(GAME_POLL_MS);
    expect(button().textContent).toBe('Launch game');
    await tick(GAME_POLL_MS);
    expect(button().textContent).toBe('Game running');
    fireEvent.click(button());
    await tick(0);
    expect(countOf(fake, 'game_launch')).toBe(2);

    await tick(GAME_POLL_MS * 2);
    expect(button().textContent).toBe('Launch game');
    // a report with neither issues nor error lines opens nothing
    expect(countOf(fake, 'game_analyze_crash')).toBe(1);
    expect(screen.queryByTestId('crash-dialog')).toBeNull();
  });

  it.each([
    ['en-US', { success: false, error: '游戏已在运行' }, 'Game is already running'],
    ['zh-CN', { success: false, error: '游戏已在运行' }, '游戏已在运行'],
    ['en-US', { success: false, error: '未设置游戏路径' }, 'Game path is not configured'],
    ['en-US', { success: false, error: '启动游戏失败: Exec format error' }, 'Starting the game failed: Exec format error'],
    ['zh-CN', { success: false, error: '启动游戏失败: Exec format error' }, '启动游戏失败: Exec format error'],
    ['en-US', () => Promise.reject('Command game_launch not found'), 'Command game_launch not found'],
  ] as const)('a failed launch shows its localised error (%s): %s', async (lang, reply, text) => {
    await changeLanguage(lang);
    const fake = renderWith({ game_get_state: 'idle', game_launch: reply });
    await tick(0);
    fireEvent.click(button());
    await tick(0);
    expect(screen.getByTestId('toast').textContent).toBe(text);
    await tick(GAME_POLL_MS * 2);
    expect(countOf(fake, 'game_get_state')).toBe(1);
  });

  it('asks for the version first and analyses the run once it has the answer', async () => {
    const fake = renderWith({ game_get_state: states('running', 'idle'), game_analyze_crash: fixture<CrashReport>({ errorCount: 2 }) }, [
      'game_get_version',
    ]);
    await tick(0);
    fake.resolve('game_get_version', { version: null });
    await tick(GAME_POLL_MS);
    expect(fake.isPending('game_get_version')).toBe(true);
    expect(countOf(fake, 'game_analyze_crash')).toBe(0);
    await act(async () => fake.resolve('game_get_version', { version: '1.0.1' }));
    await tick(0);
    expect(screen.getByTestId('game-version').textContent).toBe('Game version: 1.0.1');
    expect(countOf(fake, 'game_analyze_crash')).toBe(1);
    // error lines without a known cause: the dialog with its no-cause box
    expect(screen.getByTestId('crash-no-cause').textContent).toContain('No clear crash cause detected');
  });

  it('a launch that ends without the game seen says so, and the button launches again', async () => {
    const fake = renderWith({
      game_get_state: states('idle', 'launching', 'idle'),
      game_launch: { success: true, error: null, method: 'direct' },
      game_analyze_crash: fixture<CrashReport>({ issues: [], errorCount: 0 }),
    });
    await tick(0);
    fireEvent.click(button());
    await tick(GAME_POLL_MS);
    expect(screen.queryByTestId('toast')).toBeNull();
    await tick(GAME_POLL_MS);
    expect(screen.getByTestId('toast').textContent).toBe('The game did not start');
    expect(screen.getByTestId('toast').getAttribute('data-type')).toBe('error');
    // its log is analysed as after any run
    expect(countOf(fake, 'game_analyze_crash')).toBe(1);
    expect(button().disabled).toBe(false);
    fireEvent.click(button());
    await tick(0);
    expect(countOf(fake, 'game_launch')).toBe(2);
  });

  const LOGS = {
    logs_get_latest: { files: ['godot.log', 'godot2026-01-02T10.11.12.log'], content: 'the newest log' },
    logs_read: ({ fileName }: { fileName: string }) => `read ${fileName}`,
  };
  const lines = () => screen.getByTestId('log-lines').textContent;

  it('"View full log" closes the dialog and shows the analysed log on the Logs page', async () => {
    const fake = renderWith({ game_get_state: states('running', 'idle'), game_analyze_crash: FULL_REPORT, ...LOGS });
    await tick(GAME_POLL_MS);
    fireEvent.click(screen.getByTestId('crash-view-log'));
    await tick(0);
    expect(screen.queryByTestId('crash-dialog')).toBeNull();
    expect(screen.getByTestId('logs-page')).toBeTruthy();
    expect(screen.getByTestId('nav-logs').getAttribute('aria-current')).toBe('page');
    expect((screen.getByTestId('log-file') as HTMLSelectElement).value).toBe('godot2026-01-02T10.11.12.log');
    expect(lines()).toContain('read godot2026-01-02T10.11.12.log');
    // the sidebar's way to the page shows the newest log again
    fireEvent.click(screen.getByTestId('nav-mods'));
    fireEvent.click(screen.getByTestId('nav-logs'));
    await tick(0);
    expect(lines()).toContain('the newest log');
    expect(countOf(fake, 'logs_read')).toBe(1);
  });

  it('"View full log" reads the analysed log again when the Logs page is open already', async () => {
    let text = 'before the run';
    const fake = renderWith({
      game_get_state: states('running', 'running', 'idle'),
      game_analyze_crash: FULL_REPORT,
      ...LOGS,
      logs_read: () => text,
    });
    await tick(0);
    fireEvent.click(screen.getByTestId('nav-logs'));
    await tick(0);
    fireEvent.change(screen.getByTestId('log-file'), { target: { value: 'godot2026-01-02T10.11.12.log' } });
    await tick(0);
    expect(lines()).toContain('before the run');
    text = 'the run that ended';
    await tick(GAME_POLL_MS * 2);
    fireEvent.click(screen.getByTestId('crash-view-log'));
    await tick(0);
    expect(lines()).toContain('the run that ended');
    expect(countOf(fake, 'logs_read')).toBe(2);
  });
});

describe('CrashDialog', () => {
  it('shows the counters, the issues with their mods, the involved mods and the notices, the back end\'s texts in English', () => {
    render(<CrashDialog report={FULL_REPORT} onClose={() => {}} onViewLog={() => {}} />);
    const dialog = screen.getByTestId('crash-dialog');
    expect(within(dialog).getByText('Game exit analysis')).toBeTruthy();
    expect(screen.getByTestId('crash-log-file').textContent).toBe('godot2026-01-02T10.11.12.log');
    expect(screen.getByTestId('crash-errors').textContent).toBe('7');
    expect(screen.getByTestId('crash-warnings').textContent).toBe('3');
    expect(within(dialog).getByText('Detected issues')).toBeTruthy();
    const issues = screen.getAllByTestId('crash-issue');
    expect(issues.map((i) => i.textContent)).toEqual([
      'Out of memoryThe game ran out of memory. Close background programs or load fewer mods.',
      'Malformed mod manifestThe manifests of these mods lack the id field: Foo, BarFooBar',
    ]);
    expect(within(issues[1]).getAllByTestId('crash-issue-mod').map((c) => c.textContent)).toEqual(['Foo', 'Bar']);
    expect(within(issues[0]).queryAllByTestId('crash-issue-mod')).toEqual([]);
    expect(screen.getAllByTestId('crash-involved').map((r) => r.textContent)).toEqual([
      '5Foores://mods/Foo/Foo.dll failed to load',
      '1BarThe manifest is malformed, the mod was not loaded',
    ]);
    expect(within(dialog).getByText('Harmless hints (ignorable)')).toBeTruthy();
    expect(screen.getByTestId('crash-notices').textContent).toBe(
      'baz.id/config.json: config.json is not a mod manifest but a configuration file (the mod loaded normally)',
    );
    expect(screen.queryByTestId('crash-no-cause')).toBeNull();
  });

  it('shows the back end\'s texts as they came on the Chinese page', async () => {
    await changeLanguage('zh-CN');
    render(<CrashDialog report={FULL_REPORT} onClose={() => {}} onViewLog={() => {}} />);
    expect(screen.getAllByTestId('crash-issue')[0].textContent).toBe('内存不足游戏耗尽内存。尝试关闭后台程序，或减少加载的 MOD 数量。');
    expect(screen.getByTestId('crash-notices').textContent).toBe(FULL_REPORT.notices[0]);
  });

  it('without issues shows the no-cause box and leaves out the empty sections, in Chinese too', async () => {
    await changeLanguage('zh-CN');
    render(<CrashDialog report={fixture<CrashReport>({ ...FULL_REPORT, issues: [], involvedMods: [], notices: [] })} onClose={() => {}} onViewLog={() => {}} />);
    expect(screen.getByTestId('crash-no-cause').textContent).toBe('未检测到明确的崩溃原因可能是正常退出，或者查看完整日志获取更多信息');
    for (const gone of ['检测到的问题', '涉及的 MOD', '无害提示（可忽略）']) expect(screen.queryByText(gone)).toBeNull();
    expect(screen.getByTestId('crash-view-log').textContent).toBe('查看完整日志');
    expect(screen.getByTestId('crash-close').textContent).toBe('关闭');
  });

  it('closes from the overlay, the X and Close, not from a click inside; View full log closes and leads on', () => {
    const onClose = vi.fn();
    const onViewLog = vi.fn();
    render(<CrashDialog report={FULL_REPORT} onClose={onClose} onViewLog={onViewLog} />);
    fireEvent.click(screen.getByTestId('crash-dialog'));
    fireEvent.click(screen.getAllByTestId('crash-issue')[0]);
    expect(onClose).not.toHaveBeenCalled();
    for (const id of ['crash-backdrop', 'crash-x', 'crash-close']) fireEvent.click(screen.getByTestId(id));
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(onViewLog).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('crash-view-log'));
    expect(onClose).toHaveBeenCalledTimes(4);
    expect(onViewLog).toHaveBeenCalledTimes(1);
  });
});
