import { useState } from 'react';
import { useListen } from './useListen';

/** True once the shell has said that the window closes as soon as the step moving files has ended. */
export function useShellClosing(): boolean {
  const [closing, setClosing] = useState(false);
  useListen(() => window.api.onShellClosing(() => setClosing(true)));
  return closing;
}
