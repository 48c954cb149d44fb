import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../src/App';
import { ConfirmDialog } from '../src/components/ConfirmDialog';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import type { CommandName } from '../src/lib/commands';
import type { InitResult } from '../src/lib/records';
import { installFakeShell, type Loose } from './fakeShell';

const STARTUP: CommandName[] = ['game_get_state', 'game_get_version', 'profiles_load', 'translations_load', 'config_get_nexus', 'app_init'];

const modA = { id: 'a', name: 'Alpha', enabled: true, folderName: 'A', isFolder: true, instanceKey: 'local:A' };
const modB = {
  id: 'b',
  name: 'Beta',
  enabled: false,
  folderName: 'B',
  isFolder: true,
  instanceKey: 'local:B',
  nexus: { modId: 9, updateAvailable: true, cache: { latestFileId: 3 } },
};

beforeAll(() => {
  installFakeShell();
  installBridge();
});

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  localStorage.clear();
  await changeLanguage('en-US');
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = () => act(async () => {
  await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
});

async function renderApp() {
  const r = render(<App />);
  await flush();
  return r;
}

describe('start-up', () => {
  it('issues the start-up calls at once and chains only scan after init', async () => {
    const fake = installFakeShell({ deferred: [...STARTUP, 'mods_scan', 'mods_scan_unmanaged'] });
    await renderApp();
    expect(fake.names().filter((n) => !n.startsWith('shell'))).toEqual(STARTUP);
    expect(screen.getByTestId('loading-overlay')).toBeTruthy();

    await act(async () => fake.resolve('app_init', { gamePath: '/games/AshenLattice', modsDir: '/games/AshenLattice/mods' }));
    await flush();
    expect(fake.names()).toContain('mods_scan');
    expect(fake.names()).not.toContain('mods_scan_unmanaged');
    expect(screen.getByTestId('loading-overlay')).toBeTruthy();

    await act(async () => fake.resolve('mods_scan', [modA, modB]));
    await flush();
    expect(fake.names()).toContain('mods_scan_unmanaged');
    expect(JSON.parse(localStorage.getItem('asltmm.cachedMods')!)).toHaveLength(2);
    expect(screen.getByTestId('mods-enabled').textContent).toBe('1/2 mods enabled');

    await act(async () => fake.resolve('mods_scan_unmanaged', [{ name: 'x' }]));
    await flush();
    // group 1 is still unanswered and nothing waits for it
    expect(screen.queryByTestId('loading-overlay')).toBeNull();
    expect(fake.isPending('game_get_version')).toBe(true);
    expect(screen.getByTestId('game-path').textContent).toBe('/games/AshenLattice');
    expect(screen.getByTestId('updates-badge').textContent).toBe('1');
  });

  it.each([
    ['app_init rejects', { app_init: () => Promise.reject('Command app_init not found') }],
    ['mods_scan rejects', { app_init: { gamePath: '/g' }, mods_scan: () => Promise.reject('boom') }],
    ['mods_scan_unmanaged rejects', { app_init: { gamePath: '/g' }, mods_scan: [], mods_scan_unmanaged: () => Promise.reject('x') }],
  ])('clears the loading state when %s', async (_name, replies) => {
    installFakeShell({ replies });
    await renderApp();
    expect(screen.queryByTestId('loading-overlay')).toBeNull();
  });

  it.each([
    ['en-US', { gamePath: '/g', modsDir: '/g/mods', settingsReset: '/d/config.json.damaged-20250101-120000' },
      'The settings file could not be read, so the settings start from their defaults. The old file is kept as /d/config.json.damaged-20250101-120000'],
    ['zh-CN', { gamePath: null, modsDir: null, settingsReset: '/d/config.json.damaged-1' },
      '设置文件无法读取，所有设置已恢复为默认值。原文件已保存为 /d/config.json.damaged-1'],
    ['en-US', { gamePath: '/g', modsDir: '/g/mods' }, null],
  ])('says once that the settings were reset, after the start (%s, case %#)', async (lang, init, text) => {
    await changeLanguage(lang as 'en-US' | 'zh-CN');
    // the box holds the page: it comes once the start is over and its list drawn
    const overlayAtAlert: boolean[] = [];
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {
      overlayAtAlert.push(screen.queryByTestId('loading-overlay') !== null);
    });
    installFakeShell({ replies: { app_init: init, mods_scan: [modA], mods_scan_unmanaged: [] } });
    await renderApp();
    await act(() => new Promise((r) => setTimeout(r, 100))); // a few frames
    expect(alert.mock.calls).toEqual(text === null ? [] : [[text]]);
    expect(overlayAtAlert).toEqual(text === null ? [] : [false]);
  });

  it('first start without a game folder shows the welcome screen and 0 of 0', async () => {
    const fake = installFakeShell({ replies: { app_init: { gamePath: null, modsDir: null } } });
    await renderApp();
    expect(screen.getByTestId('welcome')).toBeTruthy();
    expect(screen.getByText('Click to choose game directory')).toBeTruthy();
    expect(screen.getByTestId('mods-enabled').textContent).toBe('0/0 mods enabled');
    expect(fake.names()).not.toContain('mods_scan');
  });

  it('shows a stored list at once and replaces it with the scan', async () => {
    localStorage.setItem('asltmm.cachedMods', JSON.stringify([modA]));
    const fake = installFakeShell({ deferred: ['app_init', 'mods_scan'], replies: { mods_scan_unmanaged: [] } });
    await renderApp();
    expect(screen.queryByTestId('loading-overlay')).toBeNull();
    expect(screen.getByTestId('mods-enabled').textContent).toBe('1/1 mods enabled');
    await act(async () => fake.resolve('app_init', { gamePath: '/g' }));
    await flush();
    await act(async () => fake.resolve('mods_scan', [modA, modB, { ...modA, instanceKey: 'ws:1' }]));
    await flush();
    expect(screen.getByTestId('mods-enabled').textContent).toBe('2/3 mods enabled');
  });

  it('starts with an empty list when the stored list is unreadable', async () => {
    localStorage.setItem('asltmm.cachedMods', '{not json');
    installFakeShell({ deferred: ['app_init'] });
    await renderApp();
    // a non-empty stored value means a cached start: no overlay even though it did not parse
    expect(screen.queryByTestId('loading-overlay')).toBeNull();
    expect(screen.getByTestId('mods-enabled').textContent).toBe('0/0 mods enabled');
  });

  it.each([
    ['a short version', '0.9.3', 'Game version: 0.9.3'],
    ['forty characters', 'v'.repeat(40), `Game version: ${'v'.repeat(40)}`],
    ['a longer version, cut', '1'.repeat(39) + '🎮'.repeat(300), `Game version: ${'1'.repeat(39)}…`],
  ])('shows the game version when the reply has one: %s', async (_name, version, shown) => {
    installFakeShell({ replies: { game_get_version: { version } } });
    await renderApp();
    expect(screen.getByTestId('game-version').textContent).toBe(shown);
    expect(screen.getByTestId('game-version').getAttribute('title')).toBe(version);
  });

  it('runs one update check when an API key is set and reports updates', async () => {
    const fake = installFakeShell({
      replies: {
        config_get_nexus: { hasKey: true, keyPreview: 'ab…cd', domain: 'ashenlattice', maxConcurrentDownloads: 2 },
        nexus_refresh_all: [{ ok: true, updateAvailable: true }, { ok: true, updateAvailable: false }, { ok: false, updateAvailable: true }],
      },
    });
    await renderApp();
    expect(fake.names().filter((n) => n === 'nexus_refresh_all')).toHaveLength(1);
    expect(screen.getByTestId('toast').textContent).toBe('Check complete, 1 update(s) available');
  });

  it('skips the update check without a key and warns when the config cannot be read', async () => {
    const warn = vi.mocked(console.warn);
    let fake = installFakeShell({ replies: { config_get_nexus: { hasKey: false } } });
    await renderApp();
    expect(fake.names()).not.toContain('nexus_refresh_all');
    document.body.replaceChildren();

    fake = installFakeShell({ replies: { config_get_nexus: () => Promise.reject('io') } });
    render(<App />);
    await flush();
    expect(warn).toHaveBeenCalledWith('[App] 读取 Nexus 配置失败:', 'io');
    expect(fake.names()).not.toContain('nexus_refresh_all');
  });

  it('renders in the stored language from the first render', async () => {
    await changeLanguage('zh-CN');
    installFakeShell({ replies: { app_init: { gamePath: null } } });
    await renderApp();
    expect(screen.getByText('欢迎使用 ASLT Mod Manager')).toBeTruthy();
    expect(screen.getByTestId('nav-settings').textContent).toBe('设置');
  });
});

describe('frame', () => {
  it('title bar buttons call the window commands without waiting', async () => {
    const fake = installFakeShell();
    const { container } = await renderApp();
    expect(container.querySelector('.titlebar')).toBeTruthy();
    fireEvent.click(screen.getByTestId('win-minimize'));
    fireEvent.click(screen.getByTestId('win-maximize'));
    fireEvent.click(screen.getByTestId('win-close'));
    await flush();
    expect(fake.names().filter((n) => n.startsWith('window_'))).toEqual(['window_minimize', 'window_maximize', 'window_close']);
  });

  it('sidebar switches pages and recreates the Settings page on each visit', async () => {
    const fake = installFakeShell({ replies: { app_init: { gamePath: null } } });
    await renderApp();
    for (const [id, testId] of [['saves', 'saves-page'], ['logs', 'logs-page'], ['settings', 'settings-page'], ['mods', 'welcome']]) {
      fireEvent.click(screen.getByTestId(`nav-${id}`));
      await flush();
      expect(screen.getByTestId(testId)).toBeTruthy();
      expect(screen.getByTestId(`nav-${id}`).getAttribute('aria-current')).toBe('page');
    }
    fireEvent.click(screen.getByTestId('nav-settings'));
    await flush();
    expect(fake.names().filter((n) => n === 'config_get_language')).toHaveLength(2);
  });

  it('quick links open the Nexus page of the built-in domain and the folders', async () => {
    const fake = installFakeShell({ replies: { config_get_nexus: { hasKey: false, domain: 'otherdomain' } } });
    await renderApp();
    for (const id of ['nexus', 'modsDir', 'logsDir', 'savesDir']) fireEvent.click(screen.getByTestId(`quick-${id}`));
    await flush();
    const opened = fake.calls.filter((c) => c.name.startsWith('shell_open'));
    expect(opened).toEqual([
      { name: 'shell_open_url', args: { url: 'https://www.nexusmods.com/ashenlattice' } },
      { name: 'shell_open_mods_dir', args: {} },
      { name: 'shell_open_logs_dir', args: {} },
      { name: 'shell_open_saves_dir', args: {} },
    ]);
  });

  it('choosing the game folder from the welcome screen rescans; a dismissed dialog changes nothing', async () => {
    let reply: Loose<InitResult> | null = null;
    const fake = installFakeShell({
      replies: { app_init: { gamePath: null }, app_select_game_path: () => reply, mods_scan: [modA], mods_scan_unmanaged: [] },
    });
    await renderApp();
    fireEvent.click(screen.getByTestId('welcome-step1'));
    await flush();
    expect(fake.names()).not.toContain('mods_scan');
    expect(screen.getByTestId('welcome')).toBeTruthy();

    reply = { gamePath: '/new/game', modsDir: '/new/game/mods' };
    fireEvent.click(screen.getByText('Change'));
    await flush();
    expect(fake.names()).toContain('mods_scan');
    expect(screen.getByTestId('game-path').getAttribute('title')).toBe('/new/game');
    expect(screen.queryByTestId('welcome')).toBeNull();
  });
  it('switching the language on the Settings page re-renders the frame and keeps its state', async () => {
    installFakeShell({
      replies: { app_init: { gamePath: '/g' }, mods_scan: [modA, modB], mods_scan_unmanaged: [], config_get_language: null, config_set_language: null },
    });
    await renderApp();
    fireEvent.click(screen.getByTestId('nav-settings'));
    await flush();
    fireEvent.change(screen.getByTestId('language-select'), { target: { value: 'zh-CN' } });
    await flush();
    await flush();
    expect(screen.getByTestId('nav-mods').textContent).toContain('MOD 管理');
    expect(screen.getByTestId('mods-enabled').textContent).toBe('1/2 MOD 已启用');
    expect(screen.getByTestId('game-path').textContent).toBe('/g');
    expect(screen.getByText('设置会自动保存到本地')).toBeTruthy();
  });
});

describe('closing while files are moved', () => {
  it('covers the page with the notice that the window closes once the installation has ended', async () => {
    const fake = installFakeShell({ replies: { app_init: { gamePath: '/g' }, mods_scan: [], mods_scan_unmanaged: [] } });
    await renderApp();
    expect(screen.queryByTestId('closing-overlay')).toBeNull();
    act(() => fake.emit('shell://closing', {}));
    expect(screen.getByTestId('closing-overlay').textContent).toBe(
      'Finishing the installation… The window closes when it is done.' +
        'Your mods are left as they were or fully updated, never half-done.',
    );
  });
});

describe('drop target', () => {
  it('shows the drop overlay while files are dragged and installs the archives dropped', async () => {
    const fake = installFakeShell({
      replies: {
        app_init: { gamePath: '/g' },
        mods_scan: [],
        mods_scan_unmanaged: [],
        mods_install_drop: { success: true, installed: ['Foo', 'Bar'], mods: [modA] },
      },
    });
    await renderApp();
    act(() => fake.emit('shell://drag-enter', { paths: ['/d/Foo.zip'] }));
    // it names every kind a drop installs
    expect(screen.getByTestId('drop-overlay').textContent).toMatch(/ZIP.*7z.*RAR.*folders/);
    expect(screen.getByTestId('main-area').className).toContain('bg-blue-50');
    act(() => fake.emit('shell://drag-leave', {}));
    expect(screen.queryByTestId('drop-overlay')).toBeNull();

    act(() => fake.emit('shell://drag-enter', { paths: [] }));
    act(() => fake.emit('shell://drag-over', {}));
    await act(async () => fake.emit('shell://drag-drop', { paths: ['/d/Foo.ZIP', '/d/notes.txt', '/d/Bar Folder', '/d/My.Mod'] }));
    await flush();
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
    expect(fake.calls.find((c) => c.name === 'mods_install_drop')?.args).toEqual({
      filePaths: ['/d/Foo.ZIP', '/d/Bar Folder', '/d/My.Mod'],
    });
    expect(screen.getByTestId('toast').textContent).toBe('Installed: Foo, Bar');
    expect(screen.getByTestId('mods-enabled').textContent).toBe('1/1 mods enabled');
  });

  it.each([
    ['nothing installable', { paths: ['/d/readme.txt', '/d/pic.png'] }, 'Please drop a .zip / .rar / .7z archive or a mod folder', false],
    ['a failed install', { paths: ['/d/x.7z'] }, 'Game is already running', true],
  ])('shows an error toast for %s', async (_n, payload, text, called) => {
    const fake = installFakeShell({
      replies: { mods_install_drop: { success: false, error: '游戏已在运行', mods: null, installed: null } },
    });
    await renderApp();
    await act(async () => fake.emit('shell://drag-drop', payload));
    await flush();
    const toast = screen.getByTestId('toast');
    expect(toast.textContent).toBe(text);
    expect(toast.getAttribute('data-type')).toBe('error');
    expect(fake.names().includes('mods_install_drop')).toBe(called);
  });

  it('DOM drop events on the main area are prevented', async () => {
    installFakeShell();
    await renderApp();
    const main = screen.getByTestId('main-area');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      const ev = new Event(type, { bubbles: true, cancelable: true });
      main.dispatchEvent(ev);
      expect(ev.defaultPrevented).toBe(true);
    }
  });
});

describe('toast', () => {
  it('each timer clears whatever toast shows when it ends', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const fake = installFakeShell({ replies: { mods_install_drop: { success: true, installed: ['Z'], mods: [] } } });
    render(<App />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    await act(async () => {
      fake.emit('shell://drag-drop', { paths: ['/a.txt'] });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByTestId('toast').textContent).toBe('Please drop a .zip / .rar / .7z archive or a mod folder');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    await act(async () => {
      fake.emit('shell://drag-drop', { paths: ['/z.zip'] });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByTestId('toast').textContent).toBe('Installed: Z');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(999);
    });
    expect(screen.queryByTestId('toast')).not.toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(screen.queryByTestId('toast')).toBeNull();
  });
});

describe('ConfirmDialog', () => {
  it('confirm runs the action; cancel and the backdrop close without it; inside clicks do nothing', () => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(<ConfirmDialog request={{ title: 'T', message: 'M', danger: true, onConfirm }} onClose={onClose} />);
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByText('M'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Cancel'));
    fireEvent.click(screen.getByTestId('confirm-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(onConfirm).not.toHaveBeenCalled();
    const confirm = screen.getByText('Confirm');
    expect(confirm.getAttribute('style')).toContain('rgb(220, 38, 38)');
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('uses the dark confirm button without danger and renders nothing without a request', () => {
    const { rerender } = render(<ConfirmDialog request={{ title: 'T', message: 'M', onConfirm: () => {} }} onClose={() => {}} />);
    expect(screen.getByText('Confirm').getAttribute('style')).toContain('rgb(17, 24, 39)');
    rerender(<ConfirmDialog request={null} onClose={() => {}} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
