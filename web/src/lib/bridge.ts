// The page's one door to the back end: `window.api`, built over the shell's script API.
// Wrappers add nothing of their own: no retry, no time-out, no caching, no error translation. Each one names its
// command in the typed table of ./commands, so its argument keys and its reply type come from there. The one
// exception is `launchGame`: a launch under way starts the game-state poller (./gameStatePoller).

import type { CommandArgs, CommandName, CommandReply } from './commands';
import type { EventName, Events } from './events';
import { gameWatch, noteLaunched, startGameStatePoller as startPoller } from './gameStatePoller';
import type { GameExitCallback, GameStateCallback } from './gameStatePoller';
import type { ModInfo, SaveExportOpts, ToggleModInfo, UnmanagedEntry, ProfileSet, TranslationCache } from './records';

export interface ShellEvent {
  event: string;
  payload: unknown;
}

export interface ShellApi {
  invoke(name: string, args: object): Promise<unknown>;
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

/** The keys of a mod record that the back end needs to find one installed copy, in the order it reads them. */
const MOD_INFO_KEYS = ['isFolder', 'folderName', 'files', 'enabled', 'isWorkshop', 'id', 'workshopId'] as const;

/** The part of a mod record that `modInfo` reads. */
export type ModRef = Pick<ModInfo, 'isFolder' | 'folderName' | 'enabled'> &
  Partial<Pick<ModInfo, 'files' | 'isWorkshop' | 'id' | 'workshopId'>>;

export function modInfo(mod: ModRef): ToggleModInfo {
  const out: Partial<Record<(typeof MOD_INFO_KEYS)[number], unknown>> = {};
  for (const key of MOD_INFO_KEYS) {
    const value = mod[key];
    if (value !== undefined) out[key] = value;
  }
  return out as ToggleModInfo;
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

/** Arguments of a call: none for a command that reads none, else its argument object. */
type CallArgs<N extends CommandName> = keyof CommandArgs<N> extends never ? [] : [CommandArgs<N>];

function call<N extends CommandName>(name: N, ...args: CallArgs<N>): Promise<CommandReply<N>> {
  let s: ShellApi;
  try {
    s = shell();
  } catch (e) {
    return Promise.reject(e);
  }
  return s.invoke(name, args[0] ?? {}) as Promise<CommandReply<N>>;
}

function subscribe<E extends EventName>(event: E, cb: (payload: Events[E]) => void): Promise<Unlisten> {
  let s: ShellApi;
  try {
    s = shell();
  } catch (e) {
    return Promise.reject(e);
  }
  return s.listen(event, (e) => cb(e.payload as Events[E]));
}

/** A subscription function for one event: the callback gets the payload alone. */
const on =
  <E extends EventName>(event: E) =>
  (cb: (payload: Events[E]) => void): Promise<Unlisten> =>
    subscribe(event, cb);

/** Asks for the game state once; the poller's read. */
const readGameState = () => call('game_get_state');

/** Starts the game-state poller unless it runs; `known` is the state the page already shows. */
export const startGameStatePoller = (known?: string) => startPoller(readGameState, known);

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
    launchGame: () =>
      call('game_launch').then((r) => {
        if (r?.success === true) noteLaunched(readGameState);
        return r;
      }),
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
    adoptUnmanaged: (entry: UnmanagedEntry) => call('mods_adopt_unmanaged', { entry }),
    toggleMod: (mod: ModRef) => call('mods_toggle', { modInfo: modInfo(mod) }),
    uninstallMod: (mod: ModRef) => call('mods_uninstall', { modInfo: modInfo(mod) }),
    setModCover: (mod: ModRef) => call('mods_set_cover', { modInfo: modInfo(mod) }),
    clearModCover: (mod: ModRef) => call('mods_clear_cover', { modInfo: modInfo(mod) }),
    installDrop: (filePaths: string[]) => call('mods_install_drop', { filePaths }),
    openUrl: (url: string) => call('shell_open_url', { url }),
    openPath: (path: string) => call('shell_open_path', { path }),
    readLog: (fileName: string) => call('logs_read', { fileName }),
    saveProfiles: (profiles: ProfileSet) => call('profiles_save', { profiles }),
    translateText: (text: string, targetLang?: string | null) =>
      call('translate_text', { text, targetLang: orNull(targetLang) }),
    saveTranslations: (data: TranslationCache) => call('translations_save', { data }),
    exportSave: (opts: SaveExportOpts) => call('saves_export', { opts }),
    importSave: (opts: SaveExportOpts) => call('saves_import', { opts }),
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
    onNexusProgress: on('nexus://progress'),
    onNexusProgressDone: on('nexus://progress-done'),
    onNexusUpdateWaiting: on('nexus://update-waiting'),
    onNexusDownloadProgress: on('nexus://download-progress'),
    onNexusUpdateDone: on('nexus://update-done'),
    onNexusUpdateError: on('nexus://update-error'),
    onNexusUpdateCancel: on('nexus://update-cancel'),
    onShellClosing: on('shell://closing'),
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
