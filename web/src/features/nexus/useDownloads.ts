import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  GLOBAL_KEY,
  nameMap,
  reduceDownloads,
  type DownloadAction,
  type DownloadEntries,
  type UpsertContext,
} from '../../lib/downloads';
import { localizeError } from '../../lib/errors';
import type { ModInfo } from '../../lib/records';

/** How long a finished entry stays in the panel. */
export const DONE_ENTRY_MS = 8000;

/**
 * The downloads panel's entries and actions: the five download events are heard once, for the panel's life; the
 * player's clicks change the entry at once and tell the back end, whose answer is not awaited.
 */
export function useDownloads(mods: readonly ModInfo[], onRefresh: () => Promise<void>) {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<DownloadEntries>({});

  const names = useRef(new Map<string, string>());
  useEffect(() => {
    names.current = nameMap(mods);
  }, [mods]);
  const refresh = useRef(onRefresh);
  refresh.current = onRefresh;
  const translate = useRef(t);
  translate.current = t;

  const apply = useCallback((action: DownloadAction) => {
    const ctx: UpsertContext = {
      now: Date.now(),
      names: names.current,
      newModName: translate.current('download.newModInstalling'),
    };
    setEntries((prev) => reduceDownloads(prev, action, ctx));
  }, []);

  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const api = window.api;
    const offs: Array<() => void> = [];
    let live = true;
    const keep = (p: Promise<() => void>) =>
      p
        .then((off) => {
          if (live) offs.push(off);
          else off();
        })
        .catch(() => {});
    keep(api.onNexusUpdateWaiting((payload) => payload.instanceKey && apply({ type: 'waiting', payload })));
    keep(api.onNexusDownloadProgress((payload) => payload.instanceKey && apply({ type: 'progress', payload })));
    keep(
      api.onNexusUpdateDone((payload) => {
        if (!payload.instanceKey) return;
        apply({ type: 'done', payload });
        void refresh
          .current()
          .catch(() => {})
          .then(() => {
            const timer = setTimeout(() => {
              timers.delete(timer);
              apply({ type: 'expire', instanceKey: payload.instanceKey });
            }, DONE_ENTRY_MS);
            timers.add(timer);
          });
      }),
    );
    keep(
      api.onNexusUpdateError((payload) =>
        apply({
          type: 'error',
          instanceKey: payload.instanceKey,
          error: localizeError(payload.error) || translate.current('download.updateFailed'),
          retryable: payload.retryable,
        }),
      ),
    );
    keep(api.onNexusUpdateCancel((payload) => payload.instanceKey && apply({ type: 'remove', instanceKey: payload.instanceKey })));
    return () => {
      live = false;
      for (const off of offs) off();
      for (const timer of timers) clearTimeout(timer);
    };
  }, [apply]);

  const pause = useCallback(
    (instanceKey: string) => {
      apply({ type: 'pause', instanceKey });
      window.api.nexusPauseDownload(instanceKey).catch(() => {});
    },
    [apply],
  );
  const resume = useCallback(
    (instanceKey: string) => {
      apply({ type: 'resume', instanceKey });
      window.api.nexusResumeDownload(instanceKey).catch(() => {});
    },
    [apply],
  );
  const cancel = useCallback(
    async (instanceKey: string) => {
      await window.api.nexusCancelPending(instanceKey).catch(() => {});
      await window.api.nexusCancelDownload(instanceKey).catch(() => {});
      apply({ type: 'remove', instanceKey });
    },
    [apply],
  );
  const retry = useCallback(
    async (instanceKey: string) => {
      if (instanceKey === GLOBAL_KEY) return;
      apply({ type: 'retry', instanceKey });
      try {
        await window.api.nexusRetryDownload(instanceKey);
      } catch (e) {
        apply({
          type: 'retryFailed',
          instanceKey,
          error: localizeError(e) || translate.current('download.updateFailed'),
        });
      }
    },
    [apply],
  );
  const dismiss = useCallback((instanceKey: string) => apply({ type: 'remove', instanceKey }), [apply]);

  return { entries, pause, resume, cancel, retry, dismiss };
}
