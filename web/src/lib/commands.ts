// Every back-end command the page may call: its thread kind, the argument keys and kinds it reads (in order), the
// name of its reply type and how it reports a failure. The reply name is the text the command contract uses; the
// reply's TypeScript type is worked out from it, so the table, the bridge's wrappers and the tests' fake shell all
// share one set of types. Arguments the back end supplies itself (state, application, window) are not listed.

import type { Records } from './records';

export type ArgKind = 'text' | 'optText' | 'u8' | 'u64' | 'textList' | 'anyJson' | 'record';
export type CommandKind = 'sync' | 'async';
/** rejects: the call rejects with the bare message; record: the reply record says `success` false and carries
 * `error`; recordOrRejects: some failures the one way, some the other; none: the body reports no error. */
export type Failure = 'none' | 'rejects' | 'record' | 'recordOrRejects';

type RecordName = keyof Records;
type BaseReply = RecordName | 'null' | 'string' | 'unknown';
export type ReplyName = BaseReply | `${BaseReply}[]` | `${BaseReply} | null`;

/** The TypeScript type of a reply name. */
export type ReplyType<N extends string> = N extends `${infer A} | null`
  ? ReplyType<A> | null
  : N extends `${infer A}[]`
    ? ReplyType<A>[]
    : N extends RecordName
      ? Records[N]
      : N extends 'null'
        ? null
        : N extends 'string'
          ? string
          : unknown;

export interface ArgSpec<K extends string = string, A extends ArgKind = ArgKind, R extends RecordName = RecordName> {
  readonly key: K;
  readonly kind: A;
  /** The record an `anyJson` or `record` argument carries. */
  readonly record?: R;
}

export interface CommandSpec<A extends readonly ArgSpec[] = readonly ArgSpec[], R extends ReplyName = ReplyName> {
  readonly kind: CommandKind;
  readonly reply: R;
  readonly failure: Failure;
  readonly args: A;
}

const text = <K extends string>(key: K): ArgSpec<K, 'text', never> => ({ key, kind: 'text' });
const optText = <K extends string>(key: K): ArgSpec<K, 'optText', never> => ({ key, kind: 'optText' });
const u8 = <K extends string>(key: K): ArgSpec<K, 'u8', never> => ({ key, kind: 'u8' });
const u64 = <K extends string>(key: K): ArgSpec<K, 'u64', never> => ({ key, kind: 'u64' });
const textList = <K extends string>(key: K): ArgSpec<K, 'textList', never> => ({ key, kind: 'textList' });
const anyJson = <K extends string, R extends RecordName>(key: K, record: R): ArgSpec<K, 'anyJson', R> => ({
  key,
  kind: 'anyJson',
  record,
});
const record = <K extends string, R extends RecordName>(key: K, record: R): ArgSpec<K, 'record', R> => ({
  key,
  kind: 'record',
  record,
});

function command<const A extends readonly ArgSpec[], const R extends ReplyName>(
  kind: CommandKind,
  reply: R,
  failure: Failure,
  ...args: A
): CommandSpec<A, R> {
  return { kind, reply, failure, args };
}

export const COMMANDS = {
  app_init: command('sync', 'InitResult', 'none'),
  app_select_game_path: command('async', 'InitResult | null', 'none'),
  config_get_nexus: command('sync', 'NexusConfigInfo', 'none'),
  config_set_nexus_key: command('async', 'null', 'rejects', text('key')),
  config_set_nexus_domain: command('sync', 'null', 'rejects', text('domain')),
  config_set_nexus_max_concurrent_downloads: command('sync', 'null', 'none', u8('value')),
  config_get_language: command('sync', 'string | null', 'none'),
  config_set_language: command('sync', 'null', 'none', optText('language')),
  get_system_locale: command('sync', 'string', 'none'),
  nexus_validate_key: command('async', 'ValidateResult', 'recordOrRejects'),
  nexus_bind_mod: command('async', 'BindResult', 'rejects', text('instanceKey'), u64('modId'), optText('domain')),
  nexus_unbind_mod: command('sync', 'null', 'rejects', text('instanceKey')),
  nexus_refresh_one: command('async', 'RefreshOneResult', 'rejects', text('instanceKey')),
  nexus_refresh_all: command('async', 'RefreshAllItem[]', 'rejects'),
  nexus_search: command('async', 'SearchHit[]', 'rejects', text('query')),
  nexus_auto_bind: command('async', 'AutoBindResult', 'rejects', text('instanceKey')),
  nexus_list_files: command('async', 'NexusFileEntry[]', 'rejects', u64('modId'), optText('domain')),
  nexus_request_update: command('async', 'null', 'rejects', text('instanceKey')),
  nexus_list_updatable: command('sync', 'UpdatableMod[]', 'rejects'),
  nexus_cancel_pending: command('sync', 'null', 'none', text('instanceKey')),
  nexus_pause_download: command('sync', 'null', 'none', text('instanceKey')),
  nexus_resume_download: command('sync', 'null', 'none', text('instanceKey')),
  nexus_cancel_download: command('sync', 'null', 'none', text('instanceKey')),
  nexus_check_nxm_registration: command('sync', 'NxmRegistration', 'none'),
  nexus_reregister_nxm: command('sync', 'null', 'rejects'),
  nexus_dispatch_nxm: command('sync', 'null', 'rejects', text('url')),
  nexus_retry_download: command('sync', 'null', 'rejects', text('instanceKey')),
  window_minimize: command('sync', 'null', 'none'),
  window_maximize: command('sync', 'null', 'none'),
  window_close: command('sync', 'null', 'none'),
  mods_scan: command('sync', 'ModInfo[]', 'none'),
  fetch_workshop_details: command('async', 'WorkshopDetails | null', 'none', text('workshopId')),
  mods_migrate_legacy_nexus_sidecars: command('sync', 'NexusSidecarMigrationResult', 'rejects'),
  mods_scan_unmanaged: command('sync', 'UnmanagedEntry[]', 'none'),
  mods_adopt_unmanaged: command('sync', 'ModResult', 'record', record('entry', 'UnmanagedEntry')),
  mods_toggle: command('sync', 'ModResult', 'record', record('modInfo', 'ToggleModInfo')),
  mods_uninstall: command('sync', 'ModResult', 'record', record('modInfo', 'ToggleModInfo')),
  mods_install: command('async', 'ModResult', 'record'),
  mods_install_drop: command('async', 'ModResult', 'record', textList('filePaths')),
  mods_backup: command('async', 'ModResult', 'record'),
  mods_restore: command('async', 'ModResult', 'record'),
  mods_set_cover: command('async', 'ModResult', 'record', record('modInfo', 'ToggleModInfo')),
  mods_clear_cover: command('sync', 'ModResult', 'record', record('modInfo', 'ToggleModInfo')),
  shell_open_mods_dir: command('sync', 'null', 'none'),
  shell_open_game_dir: command('sync', 'null', 'none'),
  shell_open_logs_dir: command('sync', 'null', 'none'),
  shell_open_saves_dir: command('sync', 'null', 'none'),
  shell_open_url: command('sync', 'null', 'none', text('url')),
  shell_open_path: command('sync', 'null', 'rejects', text('path')),
  game_launch: command('sync', 'LaunchResult', 'record'),
  game_get_state: command('sync', 'string', 'none'),
  game_get_version: command('sync', 'GameVersion', 'none'),
  game_analyze_crash: command('sync', 'CrashReport', 'none'),
  logs_get_latest: command('sync', 'LogsResult', 'none'),
  logs_read: command('sync', 'string', 'none', text('fileName')),
  profiles_load: command('sync', 'unknown', 'none'),
  profiles_save: command('sync', 'PageDataSaved', 'record', anyJson('profiles', 'ProfileSet')),
  translate_text: command('async', 'TranslateResult', 'record', text('text'), optText('targetLang')),
  translations_load: command('sync', 'unknown', 'none'),
  translations_save: command('sync', 'PageDataSaved', 'record', anyJson('data', 'TranslationCache')),
  saves_scan: command('async', 'SavesResult', 'none'),
  saves_export: command('async', 'SimpleResult', 'recordOrRejects', record('opts', 'SaveExportOpts')),
  saves_import: command('async', 'SimpleResult', 'recordOrRejects', record('opts', 'SaveExportOpts')),
  saves_delete_backup: command('sync', 'SimpleResult', 'record', text('backupPath')),
} as const;

export type Commands = typeof COMMANDS;
export type CommandName = keyof Commands;

type ArgValue<S> =
  S extends ArgSpec<string, infer A, infer R>
    ? A extends 'text'
      ? string
      : A extends 'optText'
        ? string | null
        : A extends 'u8' | 'u64'
          ? number
          : A extends 'textList'
            ? string[]
            : Records[R]
    : never;

/** The argument object a command is sent. */
export type CommandArgs<N extends CommandName> = {
  [S in Commands[N]['args'][number] as S['key']]: ArgValue<S>;
};

/** What a command's promise resolves with. */
export type CommandReply<N extends CommandName> = ReplyType<Commands[N]['reply']>;
