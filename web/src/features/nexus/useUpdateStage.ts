import { useEffect, useRef, useState } from 'react';
import { localizeError } from '../../lib/errors';

export type StageName = 'waiting' | 'downloading' | 'extracting' | 'done' | 'error';

/** Where an update of the shown mod stands, as its events tell. */
export interface UpdateStage {
  stage: StageName;
  downloaded?: number;
  total?: number | null;
  fileName?: string;
  error?: string;
}

/** How long "done" stays after the list was rescanned. */
export const DONE_SHOWN_MS = 4000;

type Unlisten = () => void;

/**
 * The update stage of one installed copy, fed by the download events of its key. The subscriptions live as long
 * as the key; one that is set up only after the key changed or the panel closed is dropped at once.
 */
export function useUpdateStage(instanceKey: string | undefined, refresh: () => Promise<unknown> | unknown) {
  const [stage, setStage] = useState<UpdateStage | null>(null);
  const refreshRef = useRef(refresh);
  refreshRef.current = refresh;

  useEffect(() => {
    setStage(null);
    if (!instanceKey) return;
    let live = true;
    const offs: Unlisten[] = [];
    let doneTimer: ReturnType<typeof setTimeout> | undefined;
    const keep = (subscribed: Promise<Unlisten>) =>
      subscribed.then(
        (off) => (live ? offs.push(off) : off()),
        () => {},
      );
    const api = window.api;

    keep(
      api.onNexusUpdateWaiting((p) => {
        if (!live || p?.instanceKey !== instanceKey) return;
        setStage((prev) => ({ ...prev, stage: p.stage ?? 'waiting' }));
      }),
    );
    keep(
      api.onNexusDownloadProgress((p) => {
        if (!live || p?.instanceKey !== instanceKey) return;
        setStage({ stage: 'downloading', downloaded: p.downloaded, total: p.total, fileName: p.fileName });
      }),
    );
    keep(
      api.onNexusUpdateDone((p) => {
        if (!live || !p || (p.instanceKey !== instanceKey && p.newInstanceKey !== instanceKey)) return;
        setStage({ stage: 'done', fileName: p.fileName });
        void (async () => {
          try {
            await refreshRef.current();
          } catch {
            // the list stays as it was
          }
          if (!live) return;
          clearTimeout(doneTimer);
          doneTimer = setTimeout(() => setStage((prev) => (prev?.stage === 'done' ? null : prev)), DONE_SHOWN_MS);
        })();
      }),
    );
    keep(
      api.onNexusUpdateError((p) => {
        if (!live || !p) return;
        // An error that names another copy is that copy's; one without a key comes from a link that named none.
        if (typeof p.instanceKey === 'string' && p.instanceKey !== instanceKey) return;
        setStage({ stage: 'error', error: localizeError(p.error) });
      }),
    );

    return () => {
      live = false;
      clearTimeout(doneTimer);
      offs.splice(0).forEach((off) => off());
    };
  }, [instanceKey]);

  return [stage, setStage] as const;
}
