import { useCallback, useEffect, useRef, useState } from 'react';
import type { ShowToast, ToastState } from '../lib/types';

export const TOAST_MS = 3000;

/** The one toast of the frame. */
export function useToast() {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const showToast: ShowToast = useCallback((msg, type = 'success') => {
    setToast({ msg, type });
    // each timer clears whatever toast is shown when it ends
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setToast(null);
    }, TOAST_MS);
    timers.current.add(timer);
  }, []);
  // no timer outlives the frame
  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);
  return { toast, showToast };
}
