import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { UnmanagedEntry } from '../../lib/records';
import { ownMap, textOf } from '../../lib/values';

/** An entry's repair: not started (absent), under way, done, or the error text it failed with. */
export type AdoptStatus = 'busy' | 'done' | string;

function rejectionText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/**
 * The adoption dialog's state: the entries as the back end listed them, the scanning flag and a status per entry
 * path. Opening clears the statuses and scans; the repairs run one call at a time.
 */
export function useAdoptUnmanaged(open: boolean, onChanged: () => void) {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<UnmanagedEntry[]>([]);
  const [scanning, setScanning] = useState(false);
  const [statuses, setStatuses] = useState<Record<string, AdoptStatus>>(() => ownMap());
  const scanSeq = useRef(0);
  const onChangedRef = useRef(onChanged);
  onChangedRef.current = onChanged;

  const setStatus = (path: string, status: AdoptStatus) =>
    setStatuses((prev) => {
      const next = ownMap(Object.entries(prev));
      next[path] = status;
      return next;
    });

  const scan = useCallback(async () => {
    const seq = ++scanSeq.current;
    setScanning(true);
    let list: UnmanagedEntry[] = [];
    try {
      const reply: unknown = await window.api.scanUnmanaged();
      if (Array.isArray(reply)) list = reply as UnmanagedEntry[];
    } catch {
      // a failed scan shows the empty state
    }
    // Only the latest scan decides the list.
    if (seq !== scanSeq.current) return;
    setEntries(list);
    // A path listed again after its repair is a new entry (a wrapper that still holds another mod).
    setStatuses((prev) => {
      const next = ownMap(Object.entries(prev));
      for (const e of list) if (next[e.path] === 'done') delete next[e.path];
      return next;
    });
    setScanning(false);
  }, []);

  useEffect(() => {
    if (!open) return;
    setStatuses(ownMap());
    void scan();
  }, [open, scan]);

  const adopt = useCallback(
    async (entry: UnmanagedEntry) => {
      setStatus(entry.path, 'busy');
      try {
        const r = await window.api.adoptUnmanaged(entry);
        if (r && r.success) {
          setStatus(entry.path, 'done');
          setEntries((prev) => prev.filter((e) => e.path !== entry.path));
          onChangedRef.current();
        } else {
          setStatus(entry.path, textOf(r?.error) || t('adopt.fail'));
        }
      } catch (e) {
        setStatus(entry.path, rejectionText(e) || t('adopt.fail'));
      }
    },
    [t],
  );

  /** Every entry listed now, one after another; a failure does not stop the run. */
  const adoptAll = useCallback(async () => {
    for (const entry of [...entries]) await adopt(entry);
  }, [entries, adopt]);

  return { entries, scanning, statuses, scan, adopt, adoptAll };
}
