import { useCallback, useState } from 'react';
import type { ConfirmRequest } from '../lib/types';

/** The request the confirm dialog shows, if any. */
export function useConfirm() {
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const openConfirm = useCallback((req: ConfirmRequest) => setRequest(req), []);
  const closeConfirm = useCallback(() => setRequest(null), []);
  return { request, openConfirm, closeConfirm };
}
