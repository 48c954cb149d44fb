import { useCallback, useState } from 'react';
import type { ShowToast, ToastState } from '../lib/types';

export const TOAST_MS = 3000;

/** The one toast of the frame. */
export function useToast() {
  const [toast, setToast] = useState<ToastState | null>(null);
  const showToast: ShowToast = useCallback((msg, type = 'success') => {
    setToast({ msg, type });
    // each timer clears whatever toast is shown when it ends
    setTimeout(() => setToast(null), TOAST_MS);
  }, []);
  return { toast, showToast };
}
