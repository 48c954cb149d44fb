import { createContext, useContext } from 'react';
import type { ConfirmRequest, ShowToast } from '../lib/types';

/** What any part of the page may ask of the frame. */
export interface AppActions {
  showToast: ShowToast;
  openConfirm: (req: ConfirmRequest) => void;
  closeConfirm: () => void;
}

const noop = () => {};
export const AppActionsContext = createContext<AppActions>({ showToast: noop, openConfirm: noop, closeConfirm: noop });
export const useAppActions = () => useContext(AppActionsContext);
