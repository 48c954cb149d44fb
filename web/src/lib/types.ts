// Page-only types: what the frame and its pages pass around.

export type PageId = 'mods' | 'saves' | 'logs' | 'settings';

export type NoteMap = Record<string, string>;

export interface ToastState {
  msg: string;
  type: 'success' | 'error';
}

export type ShowToast = (msg: string, type?: ToastState['type']) => void;

export interface ConfirmRequest {
  title: string;
  message: string;
  danger?: boolean;
  onConfirm: () => void;
}

/** A text lookup of the current language. */
export type Translate = (key: string, values?: Record<string, unknown>) => string;
