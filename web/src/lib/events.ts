// Every event the back end and the shell send to the page, with its payload. Numbers are unsigned integers;
// `instanceKey` names an installed copy, or the key of a mod still being installed from an nxm:// link.

/** Before each bound mod of an update check is refreshed. */
export interface NexusProgress {
  current: number;
  total: number;
  instanceKey: string;
  name: string | null;
}

/** A job waits: for its download, its unpacking, or the browser (an update request carries `url` and no `stage`). */
export interface NexusUpdateWaiting {
  instanceKey: string;
  stage?: 'downloading' | 'extracting';
  modId?: number;
  domain?: string;
  name?: string;
  url?: string;
}

export interface NexusDownloadProgress {
  instanceKey: string;
  downloaded: number;
  total: number | null;
  fileName: string;
  done?: true;
}

export interface NexusUpdateDone {
  instanceKey: string;
  newInstanceKey: string | null;
  modId: number;
  fileId: number;
  fileName: string;
}

/** A failed job; a link that failed before it named a mod has no `instanceKey`. */
export interface NexusUpdateError {
  instanceKey?: string;
  error: string;
  retryable?: boolean;
}

export interface NexusUpdateCancel {
  instanceKey: string;
}

/** Files dragged over or dropped on the window, with their full paths. */
export interface ShellDrag {
  paths: string[];
}

export interface Events {
  'nexus://progress': NexusProgress;
  /** The count of bound mods, once after the last one. */
  'nexus://progress-done': number;
  'nexus://update-waiting': NexusUpdateWaiting;
  'nexus://download-progress': NexusDownloadProgress;
  'nexus://update-done': NexusUpdateDone;
  'nexus://update-error': NexusUpdateError;
  'nexus://update-cancel': NexusUpdateCancel;
  'shell://drag-enter': ShellDrag;
  'shell://drag-over': Record<string, never>;
  'shell://drag-leave': Record<string, never>;
  'shell://drag-drop': ShellDrag;
  /** The window was asked to close while files were being moved; it closes once that step has ended. */
  'shell://closing': Record<string, never>;
}

export type EventName = keyof Events;
