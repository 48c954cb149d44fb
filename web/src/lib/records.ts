// The records the back end sends and takes, with the keys it writes. A key the back end leaves out when it has no
// value is optional (`key?:`); a key it always writes, possibly as null, is `key: T | null`. No record has an index
// signature, so a key that differs from the back end's is a type error in the page and in the test fakes.

/** Reply of app_init and app_select_game_path. */
export interface InitResult {
  gamePath: string | null;
  modsDir: string | null;
  /** Where a settings file that could not be read was kept (app_init only, once): the settings were reset. */
  settingsReset?: string;
}

/** Reply of config_get_nexus. */
export interface NexusConfigInfo {
  hasKey: boolean;
  keyPreview: string | null;
  domain: string;
  maxConcurrentDownloads: number;
}

export interface RateLimitInfo {
  hourlyLimit: number | null;
  hourlyRemaining: number | null;
  dailyLimit: number | null;
  dailyRemaining: number | null;
}

/** Reply of nexus_validate_key. */
export interface ValidateResult {
  ok: boolean;
  username: string | null;
  userId: number | null;
  isPremium: boolean | null;
  rateLimit: RateLimitInfo;
  error: string | null;
}

/** One file of a Nexus mod (nexus_list_files). */
export interface NexusFileEntry {
  fileId: number;
  name: string | null;
  version: string | null;
  fileName: string | null;
  categoryName: string | null;
  uploadedTimestamp: number | null;
  sizeKb: number | null;
}

/** The Nexus page data last fetched, kept in the binding sidecar. */
export interface NexusCacheFile {
  name?: string;
  version?: string;
  author?: string;
  pictureUrl?: string;
  summary?: string;
  endorsementCount?: number;
  modDownloads?: number;
  updatedTimestamp?: number;
  fetchedAt: string;
  latestFileId?: number;
  latestFileName?: string;
  latestVersion?: string;
  latestUploadedTimestamp?: number;
}

/** A binding sidecar's content, and the `binding` of the binding commands' replies. */
export interface NexusBindingFile {
  domain: string;
  modId: number;
  boundAt: string;
  cache?: NexusCacheFile;
  fileId?: number;
  installedFileName?: string;
}

/** The `nexus` key of a mod record. */
export interface NexusBinding extends NexusBindingFile {
  updateAvailable: boolean;
  pageUrl: string;
  /** Set by the page (never by the back end) when the user ignored the available version. */
  ignoredUpdate?: boolean;
}

/**
 * One installed copy of a mod (mods_scan and the `mods` of a ModResult). The page also holds lists from its
 * local-storage cache, written by earlier runs, so only the keys every reader needs are required here; readers treat
 * a missing key like null.
 */
export interface ModInfo {
  id?: string | null;
  name?: string | null;
  author?: string | null;
  version?: string | null;
  description?: string | null;
  dependencies?: string[] | null;
  affects_gameplay?: boolean | null;
  has_dll?: boolean;
  has_pck?: boolean;
  enabled: boolean;
  instanceKey?: string;
  folderName: string;
  isFolder: boolean;
  path?: string;
  files?: string[];
  size?: number;
  nexus?: NexusBinding;
  /** A Nexus link file beside the mod that could not be read (damaged, too large): why the mod shows no link. */
  unreadableSidecar?: string;
  coverImage?: string;
  isWorkshop?: boolean;
  workshopId?: string;
}

/** Reply of every command that changes mods; failures travel inside it. */
export interface ModResult {
  success: boolean;
  error: string | null;
  mods: ModInfo[] | null;
  installed: string[] | null;
}

/** The `modInfo` argument: the keys of a mod record that find one installed copy. */
export interface ToggleModInfo {
  isFolder: boolean;
  folderName: string;
  files?: string[] | null;
  enabled: boolean;
  isWorkshop?: boolean | null;
  id?: string | null;
  workshopId?: string | null;
}

export type UnmanagedAction = 'flatten' | 'generate_stub' | 'patch_manifest' | 'delete_orphan';

/** An entry of the mods folders that is no mod, with the repair proposed for it (snake_case keys). */
export interface UnmanagedEntry {
  name: string;
  path: string;
  enabled: boolean;
  is_folder: boolean;
  reason: string;
  /** One of the four repairs; an action the page does not know is shown as its own text. */
  action: UnmanagedAction | (string & {});
  target?: string;
  hint?: string;
}

/** Reply of mods_migrate_legacy_nexus_sidecars. */
export interface NexusSidecarMigrationResult {
  migrated: number;
  removedLegacy: number;
  failed: number;
  errors: string[];
}

/** Reply of fetch_workshop_details (snake_case keys). */
export interface WorkshopDetails {
  preview_url: string | null;
  title: string | null;
  description: string | null;
}

/** Reply of nexus_bind_mod; failures reject. */
export interface BindResult {
  ok: true;
  binding: NexusBindingFile;
  error: null;
}

/** Reply of nexus_refresh_one; failures reject. */
export interface RefreshOneResult {
  ok: true;
  binding: NexusBindingFile;
  updateAvailable: boolean;
  error: null;
}

/** One element of the reply of nexus_refresh_all. */
export interface RefreshAllItem {
  instanceKey: string;
  ok: boolean;
  updateAvailable: boolean;
  error: string | null;
}

/** One element of the reply of nexus_list_updatable. */
export interface UpdatableMod {
  instanceKey: string;
  name: string | null;
  modId: number;
  domain: string;
}

/** One hit of a Nexus search. */
export interface SearchHit {
  modId: number;
  name: string;
  author: string | null;
  imageUrl: string | null;
  url: string;
  downloads: number | null;
}

/** Reply of nexus_auto_bind; failures reject. */
export interface AutoBindResult {
  ok: boolean;
  matchedModId: number | null;
  binding: NexusBindingFile | null;
  candidates: SearchHit[];
  error: null;
}

/** Reply of nexus_check_nxm_registration (snake_case keys). */
export interface NxmRegistration {
  registered: boolean;
  command: string | null;
  points_to_self: boolean;
}

/** Reply of game_launch. */
export interface LaunchResult {
  success: boolean;
  error: string | null;
  method: 'steam' | 'direct' | null;
}

export type GameState = 'idle' | 'launching' | 'running';

/** Reply of game_get_version. */
export interface GameVersion {
  version: string | null;
  engine: string | null;
}

/** Reply of logs_get_latest. */
export interface LogsResult {
  files: string[];
  content: string;
}

export interface CrashIssue {
  reason: string;
  detail: string;
  mods: string[];
}

export interface InvolvedMod {
  name: string;
  errorCount: number;
  sample: string;
}

/** Reply of game_analyze_crash. */
export interface CrashReport {
  issues: CrashIssue[];
  logFile: string | null;
  errorCount: number;
  warnCount: number;
  involvedMods: InvolvedMod[];
  loadedMods: string[];
  notices: string[];
}

/** Reply of translate_text. */
export interface TranslateResult {
  success: boolean;
  translated: string | null;
  error: string | null;
}

export interface CharacterStat {
  id: string;
  name: string;
  wins: number;
  losses: number;
  maxAscension: number;
  playtime: number;
  bestStreak: number;
}

export interface ProgressSummary {
  totalPlaytime: number;
  floorsClimbed: number;
  currentScore: number;
  totalUnlocks: number;
  discoveredCards: number;
  discoveredRelics: number;
  epochs: number;
  characters: CharacterStat[];
  uniqueId: string;
}

export type SaveSlotName = 'profile1' | 'profile2' | 'profile3';

export interface SaveSlot {
  slot: SaveSlotName;
  modded: boolean;
  path: string;
  hasProgress: boolean;
  hasPrefs: boolean;
  empty: boolean;
  lastModified: string | null;
  size: number;
  summary: ProgressSummary | null;
}

export interface BackupEntry {
  name: string;
  path: string;
  size: number;
  time: string;
}

/** Reply of saves_scan. */
export interface SavesResult {
  slots: SaveSlot[];
  backups: BackupEntry[];
}

/** The `opts` argument of saves_export and saves_import. */
export interface SaveExportOpts {
  slot: SaveSlotName;
  modded: boolean;
}

/** Reply of the save export, import and backup deletion. */
export interface SimpleResult {
  success: boolean;
  error: string | null;
}

/** Reply of profiles_save and translations_save: a value the next load would refuse, or a file that could not be
 * written, says so with `success` false and the error. */
export interface PageDataSaved {
  success: boolean;
  error?: string;
}

/** A saved profile: each mod id's enabled state, and when it was saved (ISO 8601, UTC). */
export interface Profile {
  snapshot: Record<string, boolean>;
  savedAt: string;
}
/** profiles.json: profile name to profile. */
export type ProfileSet = Record<string, Profile>;

export interface TranslationEntry {
  name?: string | null;
  desc?: string | null;
}
/** translations.json: mod id to its translated name and description. */
export type TranslationCache = Record<string, TranslationEntry>;

/** Every record by the name the command table uses for it. */
export interface Records {
  InitResult: InitResult;
  NexusConfigInfo: NexusConfigInfo;
  ValidateResult: ValidateResult;
  BindResult: BindResult;
  RefreshOneResult: RefreshOneResult;
  RefreshAllItem: RefreshAllItem;
  SearchHit: SearchHit;
  AutoBindResult: AutoBindResult;
  NexusFileEntry: NexusFileEntry;
  UpdatableMod: UpdatableMod;
  NxmRegistration: NxmRegistration;
  ModInfo: ModInfo;
  ModResult: ModResult;
  ToggleModInfo: ToggleModInfo;
  UnmanagedEntry: UnmanagedEntry;
  NexusSidecarMigrationResult: NexusSidecarMigrationResult;
  WorkshopDetails: WorkshopDetails;
  LaunchResult: LaunchResult;
  GameVersion: GameVersion;
  CrashReport: CrashReport;
  LogsResult: LogsResult;
  TranslateResult: TranslateResult;
  SavesResult: SavesResult;
  SaveExportOpts: SaveExportOpts;
  SimpleResult: SimpleResult;
  PageDataSaved: PageDataSaved;
  ProfileSet: ProfileSet;
  TranslationCache: TranslationCache;
}
