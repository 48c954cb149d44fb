// The page's one door to the back end: `window.api`, built over the shell's script API.
// Wrappers add nothing of their own: no retry, no time-out, no caching, no error translation.

import type { ModInfo } from './types';

export interface ShellEvent {
  event: string;
  payload: unknown;
}

export interface ShellApi {
  invoke(name: string, args: object): Promise<any>;
  listen(event: string, cb: (e: ShellEvent) => void): Promise<() => void>;
  window: { label: string };
}

declare global {
  interface Window {
    __ASLT__?: ShellApi;
    api: Api;
  }
}

type Unlisten = () => void;
type Listener = (payload: any) => void;

/** The keys of a mod record that the back end needs to find one installed copy. */
const MOD_INFO_KEYS = ['isFolder', 'folderName', 'files', 'enabled', 'isWorkshop', 'id', 'workshopId'] as const;

export function modInfo(mod: Partial<ModInfo>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of MOD_INFO_KEYS) {
    const value = (mod as Record<string, unknown>)[key];
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** Empty text, zero and nothing travel as null; anything else unchanged. */
export function orNull<T>(value: T | '' | 0 | null | undefined): T | null {
  if (value === undefined || value === null || value === '' || value === 0) return null;
  return value as T;
}

function shell(): ShellApi {
  const s = typeof window !== 'undefined' ? window.__ASLT__ : undefined;
  if (!s) throw new Error('The shell script API is not available');
  return s;
}

function call(name: string, args: object = {}): Promise<any> {
  let s: ShellApi;
  try {
    s = shell();
  } catch (e) {
    return Promise.reject(e);
  }
  return s.invoke(name, args);
}

function subscribe(event: string, cb: Listener): Promise<Unlisten> {
  let s: ShellApi;
  try {
    s = shell();
  } catch (e) {
    return Promise.reject(e);
  }
  return s.listen(event, (e) => cb(e.payload));
}

export type GameStateCallback = (state: string) => void;
export type GameExitCallback = () => void;

/** Callbacks and timer of the game-state poller. */
export const gameWatch: {
  onStateChanged: GameStateCallback | null;
  onExited: GameExitCallback | null;
  timer: ReturnType<typeof setInterval> | null;
  lastState: string | null;
} = { onStateChanged: null, onExited: null, timer: null, lastState: null };

export function createApi() {
  return {
    // no arguments
    init: () => call('app_init'),
    selectGamePath: () => call('app_select_game_path'),
    minimize: () => call('window_minimize'),
    maximize: () => call('window_maximize'),
    close: () => call('window_close'),
    scanMods: () => call('mods_scan'),
    migrateLegacyNexusSidecars: () => call('mods_migrate_legacy_nexus_sidecars'),
    scanUnmanaged: () => call('mods_scan_unmanaged'),
    installMod: () => call('mods_install'),
    backupMods: () => call('mods_backup'),
    restoreMods: () => call('mods_restore'),
    openModsDir: () => call('shell_open_mods_dir'),
    openGameDir: () => call('shell_open_game_dir'),
    openLogsDir: () => call('shell_open_logs_dir'),
    openSavesDir: () => call('shell_open_saves_dir'),
    launchGame: () => call('game_launch'),
    getGameState: () => call('game_get_state'),
    getGameVersion: () => call('game_get_version'),
    analyzeCrash: () => call('game_analyze_crash'),
    getLatestLogs: () => call('logs_get_latest'),
    loadProfiles: () => call('profiles_load'),
    loadTranslations: () => call('translations_load'),
    scanSaves: () => call('saves_scan'),
    getNexusConfig: () => call('config_get_nexus'),
    getLanguage: () => call('config_get_language'),
    getSystemLocale: () => call('get_system_locale'),
    nexusValidateKey: () => call('nexus_validate_key'),
    nexusRefreshAll: () => call('nexus_refresh_all'),
    nexusListUpdatable: () => call('nexus_list_updatable'),
    nexusCheckNxmRegistration: () => call('nexus_check_nxm_registration'),
    nexusReregisterNxm: () => call('nexus_reregister_nxm'),

    // with arguments
    fetchWorkshopDetails: (workshopId: string) => call('fetch_workshop_details', { workshopId }),
    adoptUnmanaged: (entry: unknown) => call('mods_adopt_unmanaged', { entry }),
    toggleMod: (mod: Partial<ModInfo>) => call('mods_toggle', { modInfo: modInfo(mod) }),
    uninstallMod: (mod: Partial<ModInfo>) => call('mods_uninstall', { modInfo: modInfo(mod) }),
    setModCover: (mod: Partial<ModInfo>) => call('mods_set_cover', { modInfo: modInfo(mod) }),
    clearModCover: (mod: Partial<ModInfo>) => call('mods_clear_cover', { modInfo: modInfo(mod) }),
    installDrop: (filePaths: string[]) => call('mods_install_drop', { filePaths }),
    openUrl: (url: string) => call('shell_open_url', { url }),
    openPath: (path: string) => call('shell_open_path', { path }),
    readLog: (fileName: string) => call('logs_read', { fileName }),
    saveProfiles: (profiles: unknown) => call('profiles_save', { profiles }),
    translateText: (text: string, targetLang?: string | null) =>
      call('translate_text', { text, targetLang: orNull(targetLang) }),
    saveTranslations: (data: unknown) => call('translations_save', { data }),
    exportSave: (opts: unknown) => call('saves_export', { opts }),
    importSave: (opts: unknown) => call('saves_import', { opts }),
    deleteBackup: (backupPath: string) => call('saves_delete_backup', { backupPath }),
    setNexusKey: (key: string) => call('config_set_nexus_key', { key }),
    setNexusDomain: (domain: string) => call('config_set_nexus_domain', { domain }),
    setNexusMaxConcurrentDownloads: (value: number) =>
      call('config_set_nexus_max_concurrent_downloads', { value }),
    setLanguage: (language?: string | null) => call('config_set_language', { language: orNull(language) }),
    nexusBindMod: (instanceKey: string, modId: number, domain?: string | null) =>
      call('nexus_bind_mod', { instanceKey, modId, domain: orNull(domain) }),
    nexusUnbindMod: (instanceKey: string) => call('nexus_unbind_mod', { instanceKey }),
    nexusRefreshOne: (instanceKey: string) => call('nexus_refresh_one', { instanceKey }),
    nexusSearch: (query: string) => call('nexus_search', { query }),
    nexusAutoBind: (instanceKey: string) => call('nexus_auto_bind', { instanceKey }),
    nexusListFiles: (modId: number, domain?: string | null) =>
      call('nexus_list_files', { modId, domain: orNull(domain) }),
    nexusRequestUpdate: (instanceKey: string) => call('nexus_request_update', { instanceKey }),
    nexusCancelPending: (instanceKey: string) => call('nexus_cancel_pending', { instanceKey }),
    nexusPauseDownload: (instanceKey: string) => call('nexus_pause_download', { instanceKey }),
    nexusResumeDownload: (instanceKey: string) => call('nexus_resume_download', { instanceKey }),
    nexusCancelDownload: (instanceKey: string) => call('nexus_cancel_download', { instanceKey }),
    nexusDispatchNxm: (url: string) => call('nexus_dispatch_nxm', { url }),
    nexusRetryDownload: (instanceKey: string) => call('nexus_retry_download', { instanceKey }),

    // game-state callbacks: one each, a later one replaces the earlier
    onGameStateChanged: (cb: GameStateCallback): void => {
      gameWatch.onStateChanged = cb;
    },
    onGameExited: (cb: GameExitCallback): void => {
      gameWatch.onExited = cb;
    },

    // event subscriptions: the callback gets the payload alone
    onNexusProgress: (cb: Listener) => subscribe('nexus://progress', cb),
    onNexusProgressDone: (cb: Listener) => subscribe('nexus://progress-done', cb),
    onNexusUpdateWaiting: (cb: Listener) => subscribe('nexus://update-waiting', cb),
    onNexusDownloadProgress: (cb: Listener) => subscribe('nexus://download-progress', cb),
    onNexusUpdateDone: (cb: Listener) => subscribe('nexus://update-done', cb),
    onNexusUpdateError: (cb: Listener) => subscribe('nexus://update-error', cb),
    onNexusUpdateCancel: (cb: Listener) => subscribe('nexus://update-cancel', cb),
  };
}

export type Api = ReturnType<typeof createApi>;

/** Files dragged over and dropped on the window, as the shell reports them. */
export type DragHandlers = {
  enter: (paths: string[]) => void;
  over: () => void;
  leave: () => void;
  drop: (paths: string[]) => void;
};

function pathsOf(payload: unknown): string[] {
  const p = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(p) ? p.filter((x): x is string => typeof x === 'string') : [];
}

/** Subscribes to the shell's drag events; resolves to one function that ends all four. */
export async function listenShellDrops(h: DragHandlers): Promise<Unlisten> {
  const offs = await Promise.all([
    subscribe('shell://drag-enter', (p) => h.enter(pathsOf(p))),
    subscribe('shell://drag-over', () => h.over()),
    subscribe('shell://drag-leave', () => h.leave()),
    subscribe('shell://drag-drop', (p) => h.drop(pathsOf(p))),
  ]);
  return () => offs.forEach((off) => off());
}

/** Installs `window.api` once; later calls keep the first object. */
export function installBridge(): Api {
  if (!window.api) {
    Object.defineProperty(window, 'api', { value: createApi(), writable: false, configurable: false, enumerable: true });
  }
  return window.api;
}
