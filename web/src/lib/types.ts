// Records exchanged with the back end, as far as the page reads them.

export interface NexusCache {
  pictureUrl?: string | null;
  version?: string | null;
  latestFileId?: number | null;
  [key: string]: unknown;
}

export interface NexusBinding {
  domain?: string;
  modId?: number;
  updateAvailable?: boolean;
  ignoredUpdate?: boolean;
  cache?: NexusCache | null;
  [key: string]: unknown;
}

export interface ModInfo {
  id?: string;
  name?: string;
  author?: string | null;
  version?: string | null;
  description?: string | null;
  dependencies?: string[];
  affects_gameplay?: boolean;
  has_dll?: boolean;
  has_pck?: boolean;
  enabled: boolean;
  instanceKey?: string;
  folderName: string;
  isFolder: boolean;
  files?: string[];
  size?: number;
  path?: string;
  coverImage?: string | null;
  isWorkshop?: boolean;
  workshopId?: string | null;
  nexus?: NexusBinding | null;
  [key: string]: unknown;
}

export interface ModResult {
  success: boolean;
  error?: string | null;
  mods?: ModInfo[] | null;
  installed?: string[] | null;
}

export interface InitResult {
  gamePath?: string | null;
  modsPath?: string | null;
  [key: string]: unknown;
}

export interface GameVersion {
  version?: string | null;
  [key: string]: unknown;
}

export interface NexusConfigInfo {
  hasKey: boolean;
  keyPreview?: string | null;
  domain?: string;
  maxConcurrentDownloads?: number;
}

export type GameState = 'idle' | 'launching' | 'running';

export type PageId = 'mods' | 'saves' | 'logs' | 'settings';

export type NoteMap = Record<string, string>;

export interface ToastState {
  msg: string;
  type: 'success' | 'error';
}

export interface ConfirmRequest {
  title: string;
  message: string;
  danger?: boolean;
  onConfirm: () => void;
}
