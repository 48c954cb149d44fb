import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createApi, installBridge, modInfo, orNull } from '../src/lib/bridge';
import { COMMANDS } from '../src/lib/commands';
import { gameWatch } from '../src/lib/gameStatePoller';
import { installFakeShell, type FakeShell } from './fakeShell';

/** The command contract both sides are tested against. */
interface ContractCommand {
  name: string;
  kind: string;
  args: Array<{ key: string; kind: string }>;
  reply: string;
  failure: string;
}
const contract: ContractCommand[] = JSON.parse(
  readFileSync(join(__dirname, '..', '..', 'contract', 'commands.json'), 'utf8'),
).commands;
/** The argument keys and kinds the page sends; the back end supplies the ones without a key. */
const sentArgs = (c: ContractCommand) => c.args.filter((a) => a.key !== '').map((a) => [a.key, a.kind]);

const fullMod = {
  id: 'mod.a',
  name: 'Mod A',
  author: 'someone',
  path: '/g/mods/ModA',
  instanceKey: 'local:ModA',
  nexus: { modId: 4 },
  size: 10,
  workshopId: '123',
  isWorkshop: false,
  enabled: true,
  files: ['a.pck'],
  folderName: 'ModA',
  isFolder: true,
};
const projected = {
  isFolder: true,
  folderName: 'ModA',
  files: ['a.pck'],
  enabled: true,
  isWorkshop: false,
  id: 'mod.a',
  workshopId: '123',
};

type Api = ReturnType<typeof createApi>;
// wrapper, its arguments, command, argument object
const TABLE: Array<[keyof Api, unknown[], string, Record<string, unknown>]> = [
  ['init', [], 'app_init', {}],
  ['selectGamePath', [], 'app_select_game_path', {}],
  ['minimize', [], 'window_minimize', {}],
  ['maximize', [], 'window_maximize', {}],
  ['close', [], 'window_close', {}],
  ['scanMods', [], 'mods_scan', {}],
  ['migrateLegacyNexusSidecars', [], 'mods_migrate_legacy_nexus_sidecars', {}],
  ['scanUnmanaged', [], 'mods_scan_unmanaged', {}],
  ['installMod', [], 'mods_install', {}],
  ['backupMods', [], 'mods_backup', {}],
  ['restoreMods', [], 'mods_restore', {}],
  ['openModsDir', [], 'shell_open_mods_dir', {}],
  ['openGameDir', [], 'shell_open_game_dir', {}],
  ['openLogsDir', [], 'shell_open_logs_dir', {}],
  ['openSavesDir', [], 'shell_open_saves_dir', {}],
  ['launchGame', [], 'game_launch', {}],
  ['getGameState', [], 'game_get_state', {}],
  ['getGameVersion', [], 'game_get_version', {}],
  ['analyzeCrash', [], 'game_analyze_crash', {}],
  ['getLatestLogs', [], 'logs_get_latest', {}],
  ['loadProfiles', [], 'profiles_load', {}],
  ['loadTranslations', [], 'translations_load', {}],
  ['scanSaves', [], 'saves_scan', {}],
  ['getNexusConfig', [], 'config_get_nexus', {}],
  ['getLanguage', [], 'config_get_language', {}],
  ['getSystemLocale', [], 'get_system_locale', {}],
  ['nexusValidateKey', [], 'nexus_validate_key', {}],
  ['nexusRefreshAll', [], 'nexus_refresh_all', {}],
  ['nexusListUpdatable', [], 'nexus_list_updatable', {}],
  ['nexusCheckNxmRegistration', [], 'nexus_check_nxm_registration', {}],
  ['nexusReregisterNxm', [], 'nexus_reregister_nxm', {}],
  ['fetchWorkshopDetails', ['987'], 'fetch_workshop_details', { workshopId: '987' }],
  ['adoptUnmanaged', [{ name: 'x', action: 'flatten', extra: 1 }], 'mods_adopt_unmanaged', { entry: { name: 'x', action: 'flatten', extra: 1 } }],
  ['toggleMod', [fullMod], 'mods_toggle', { modInfo: projected }],
  ['uninstallMod', [fullMod], 'mods_uninstall', { modInfo: projected }],
  ['setModCover', [fullMod], 'mods_set_cover', { modInfo: projected }],
  ['clearModCover', [fullMod], 'mods_clear_cover', { modInfo: projected }],
  ['installDrop', [['/a/b.zip', '/c/D']], 'mods_install_drop', { filePaths: ['/a/b.zip', '/c/D'] }],
  ['openUrl', ['https://example.org/x'], 'shell_open_url', { url: 'https://example.org/x' }],
  ['openPath', ['/tmp/x'], 'shell_open_path', { path: '/tmp/x' }],
  ['readLog', ['godot.log'], 'logs_read', { fileName: 'godot.log' }],
  ['saveProfiles', [{ p: { snapshot: {}, savedAt: 'x' } }], 'profiles_save', { profiles: { p: { snapshot: {}, savedAt: 'x' } } }],
  ['translateText', ['hello', 'zh-CN'], 'translate_text', { text: 'hello', targetLang: 'zh-CN' }],
  ['translateText', ['hello'], 'translate_text', { text: 'hello', targetLang: null }],
  ['translateText', ['hello', ''], 'translate_text', { text: 'hello', targetLang: null }],
  ['saveTranslations', [{ a: { name: 'n', desc: 'd' } }], 'translations_save', { data: { a: { name: 'n', desc: 'd' } } }],
  ['exportSave', [{ slot: 'profile1', modded: false }], 'saves_export', { opts: { slot: 'profile1', modded: false } }],
  ['importSave', [{ slot: 'profile2', modded: true }], 'saves_import', { opts: { slot: 'profile2', modded: true } }],
  ['deleteBackup', ['/b/1.zip'], 'saves_delete_backup', { backupPath: '/b/1.zip' }],
  ['setNexusKey', ['abc'], 'config_set_nexus_key', { key: 'abc' }],
  ['setNexusKey', [''], 'config_set_nexus_key', { key: '' }],
  ['setNexusDomain', ['otherdomain'], 'config_set_nexus_domain', { domain: 'otherdomain' }],
  ['setNexusMaxConcurrentDownloads', [4], 'config_set_nexus_max_concurrent_downloads', { value: 4 }],
  ['setLanguage', ['zh-CN'], 'config_set_language', { language: 'zh-CN' }],
  ['setLanguage', [''], 'config_set_language', { language: null }],
  ['setLanguage', [null], 'config_set_language', { language: null }],
  ['nexusBindMod', ['k1', 47, 'ashenlattice'], 'nexus_bind_mod', { instanceKey: 'k1', modId: 47, domain: 'ashenlattice' }],
  ['nexusBindMod', ['k1', 47], 'nexus_bind_mod', { instanceKey: 'k1', modId: 47, domain: null }],
  ['nexusUnbindMod', ['k1'], 'nexus_unbind_mod', { instanceKey: 'k1' }],
  ['nexusRefreshOne', ['k1'], 'nexus_refresh_one', { instanceKey: 'k1' }],
  ['nexusSearch', ['lattice'], 'nexus_search', { query: 'lattice' }],
  ['nexusAutoBind', ['k1'], 'nexus_auto_bind', { instanceKey: 'k1' }],
  ['nexusListFiles', [47, 'd'], 'nexus_list_files', { modId: 47, domain: 'd' }],
  ['nexusListFiles', [47, ''], 'nexus_list_files', { modId: 47, domain: null }],
  ['nexusRequestUpdate', ['k1'], 'nexus_request_update', { instanceKey: 'k1' }],
  ['nexusCancelPending', ['k1'], 'nexus_cancel_pending', { instanceKey: 'k1' }],
  ['nexusPauseDownload', ['k1'], 'nexus_pause_download', { instanceKey: 'k1' }],
  ['nexusResumeDownload', ['k1'], 'nexus_resume_download', { instanceKey: 'k1' }],
  ['nexusCancelDownload', ['k1'], 'nexus_cancel_download', { instanceKey: 'k1' }],
  ['nexusDispatchNxm', ['nxm://ashenlattice/mods/47/files/1'], 'nexus_dispatch_nxm', { url: 'nxm://ashenlattice/mods/47/files/1' }],
  ['nexusRetryDownload', ['k1'], 'nexus_retry_download', { instanceKey: 'k1' }],
];

const EVENTS: Array<[keyof Api, string]> = [
  ['onNexusProgress', 'nexus://progress'],
  ['onNexusProgressDone', 'nexus://progress-done'],
  ['onNexusUpdateWaiting', 'nexus://update-waiting'],
  ['onNexusDownloadProgress', 'nexus://download-progress'],
  ['onNexusUpdateDone', 'nexus://update-done'],
  ['onNexusUpdateError', 'nexus://update-error'],
  ['onNexusUpdateCancel', 'nexus://update-cancel'],
];

let fake: FakeShell;
let api: Api;
beforeEach(() => {
  fake = installFakeShell({ fallback: (name) => ({ echo: name }) });
  api = createApi();
});

describe('command wrappers', () => {
  it.each(TABLE)('%s sends %s', async (wrapper, args, command, sent) => {
    const fn = api[wrapper] as (...a: unknown[]) => Promise<unknown>;
    await expect(fn(...args)).resolves.toEqual({ echo: command });
    expect(fake.invoke).toHaveBeenCalledTimes(1);
    const [name, argObj] = fake.invoke.mock.calls[0];
    expect(name).toBe(command);
    expect(argObj).toStrictEqual(sent);
    // keys in the order the back end record defines
    if ('modInfo' in sent) expect(Object.keys((argObj as { modInfo: object }).modInfo)).toEqual(Object.keys(projected));
  });

  it('covers one wrapper for each command of the contract, sending its argument keys in order', () => {
    const commands = new Set(TABLE.map((r) => r[2]));
    expect(commands).toEqual(new Set(contract.map((c) => c.name)));
    const wrappers = Object.keys(api).filter((k) => !k.startsWith('on'));
    expect(new Set(wrappers)).toEqual(new Set(TABLE.map((r) => r[0])));
    expect(new Set(TABLE.map((r) => `${r[0]} ${r[2]}`)).size).toBe(wrappers.length);
    for (const [, , command, sent] of TABLE) {
      const c = contract.find((x) => x.name === command)!;
      expect([command, Object.keys(sent)]).toEqual([command, sentArgs(c).map(([key]) => key)]);
    }
  });

  it('passes a rejection through unchanged', async () => {
    fake = installFakeShell();
    await expect(createApi().getGameState()).rejects.toBe('Command game_get_state not found');
    fake = installFakeShell({ replies: { mods_toggle: () => Promise.reject('游戏已在运行') } });
    await expect(createApi().toggleMod(fullMod)).rejects.toBe('游戏已在运行');
  });

  it('rejects when the shell API is missing instead of throwing', async () => {
    delete window.__ASLT__;
    await expect(createApi().init()).rejects.toBeInstanceOf(Error);
  });
});

describe('the command table', () => {
  it('lists exactly the commands of the contract', () => {
    expect(Object.keys(COMMANDS).sort()).toEqual(contract.map((c) => c.name).sort());
  });

  it.each(contract.map((c) => [c.name, c] as const))('%s: kind, arguments, reply and failure as the contract says', (name, c) => {
    const spec = COMMANDS[name as keyof typeof COMMANDS];
    expect(spec.kind).toBe(c.kind);
    expect(spec.args.map((a) => [a.key, a.kind])).toEqual(sentArgs(c));
    expect(spec.reply).toBe(c.reply);
    expect(spec.failure).toBe(c.failure);
  });
});

describe('modInfo and optional values', () => {
  it('leaves out keys the record does not have and never sends extra keys', () => {
    expect(modInfo({ folderName: 'F', isFolder: false, enabled: false, name: 'n', path: '/p' } as never)).toStrictEqual({
      isFolder: false,
      folderName: 'F',
      enabled: false,
    });
  });

  it.each([
    ['', null],
    [0, null],
    [null, null],
    [undefined, null],
    ['x', 'x'],
    [5, 5],
  ])('orNull(%j) is %j', (v, want) => {
    expect(orNull(v as never)).toBe(want);
  });
});

describe('event subscriptions', () => {
  it.each(EVENTS)('%s delivers the payload of %s alone', async (wrapper, event) => {
    const cb = vi.fn();
    const off = await (api[wrapper] as (cb: (p: unknown) => void) => Promise<() => void>)(cb);
    fake.emit(event, { instanceKey: 'k', n: 1 });
    fake.emit('nexus://something-else', { no: true });
    expect(cb).toHaveBeenCalledTimes(1);
    expect(cb).toHaveBeenCalledWith({ instanceKey: 'k', n: 1 });
    off();
    fake.emit(event, { again: true });
    expect(cb).toHaveBeenCalledTimes(1);
  });

  it('keeps two subscriptions to one event independent', async () => {
    const a = vi.fn();
    const b = vi.fn();
    const offA = await api.onNexusUpdateDone(a);
    await api.onNexusUpdateDone(b);
    fake.emit('nexus://update-done', 1);
    offA();
    fake.emit('nexus://update-done', 2);
    expect(a.mock.calls).toEqual([[1]]);
    expect(b.mock.calls).toEqual([[1], [2]]);
  });

  it('a second game-state callback replaces the first', () => {
    const first = vi.fn();
    const second = vi.fn();
    api.onGameExited(first);
    api.onGameExited(second);
    expect(gameWatch.onExited).toBe(second);
    api.onGameStateChanged(first);
    expect(gameWatch.onStateChanged).toBe(first);
  });
});

describe('installBridge', () => {
  it('installs window.api once and keeps it', () => {
    const first = installBridge();
    expect(window.api).toBe(first);
    expect(installBridge()).toBe(first);
  });
});
