import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { confirmBox, messageBox } from '../lib/dialogs';
import { localizeError } from '../lib/errors';
import type { NexusProgress } from '../lib/events';
import type { RefreshAllItem, UpdatableMod } from '../lib/records';
import type { Translate } from '../lib/types';
import { countUpdates, rateLimitedItems } from './useNexusUpdates';

/** How long Update all waits for one mod's download before it goes on with the next. */
export const UPDATE_WAIT_MS = 90000;

export interface UpdateAllProgress {
  current: number;
  total: number;
  currentName: string;
}

/** Check all and Update all of the Settings page, kept by the frame so that they outlive the page. */
export interface NexusBatch {
  /** A check of every bound mod runs. */
  checking: boolean;
  /** The last progress of that check. */
  progress: NexusProgress | null;
  /** Where a running Update all stands; null while none runs. */
  updating: UpdateAllProgress | null;
  checkAll: () => Promise<void>;
  updateAll: () => Promise<void>;
}

type Unlisten = () => void;

/** What a check of every bound mod came to, as the message box says it; mods a request limit left unchecked apart. */
export function checkAllSummary(items: unknown, t: Translate): string {
  const list = Array.isArray(items) ? (items as Array<Partial<RefreshAllItem> | null>) : [];
  const updates = countUpdates(list);
  const limited = rateLimitedItems(list);
  const failed = list.filter((i) => !i?.ok).length - limited.length;
  const summary = t('settings.nexus.checkResult', {
    count: list.length,
    updates,
    failPart: failed > 0 ? t('settings.nexus.failSuffix', { n: failed }) : '',
  });
  if (limited.length === 0) return summary;
  return summary + t('settings.nexus.notCheckedPart', { n: limited.length, error: localizeError(limited[0].error) });
}

/**
 * Subscribes to the end of one update request: the done event of its key, any update error, or the time limit.
 * Resolves once both subscriptions are up, so that the request can be sent without missing its answer.
 */
export async function armUpdateWaiter(instanceKey: string, timeoutMs = UPDATE_WAIT_MS) {
  let finish: () => void = () => {};
  const finished = new Promise<void>((resolve) => {
    finish = resolve;
  });
  const timer = setTimeout(finish, timeoutMs);
  const offs: Unlisten[] = [];
  const drop = () => {
    clearTimeout(timer);
    offs.splice(0).forEach((off) => off());
  };
  const subscribed = await Promise.allSettled([
    window.api.onNexusUpdateDone((p) => {
      if (p?.instanceKey === instanceKey) finish();
    }),
    window.api.onNexusUpdateError(() => finish()),
  ]);
  for (const s of subscribed) if (s.status === 'fulfilled') offs.push(s.value);
  const failed = subscribed.find((s) => s.status === 'rejected');
  if (failed) {
    drop();
    throw failed.reason;
  }
  return { finished, drop };
}

/** One update request after another, each waiting for its download to end (or for the time limit). */
async function requestUpdates(items: UpdatableMod[], show: (p: UpdateAllProgress) => void) {
  const total = items.length;
  show({ current: 0, total, currentName: '' });
  for (const [i, item] of items.entries()) {
    show({ current: i + 1, total, currentName: item.name || `#${item.modId}` });
    const waiter = await armUpdateWaiter(item.instanceKey);
    try {
      await window.api.nexusRequestUpdate(item.instanceKey);
    } catch (e) {
      console.error('updateAll request failed', e);
    }
    try {
      await waiter.finished;
    } finally {
      waiter.drop();
    }
  }
}

export function useNexusBatch(d: { rescanMods: () => Promise<void> }): NexusBatch {
  const { t } = useTranslation();
  const [checking, setChecking] = useState(false);
  const [progress, setProgress] = useState<NexusProgress | null>(null);
  const [updating, setUpdating] = useState<UpdateAllProgress | null>(null);
  // set at once, so that a second click before the next render starts nothing
  const running = useRef({ checking: false, updating: false });
  const latest = useRef(d);
  latest.current = d;

  const checkAll = useCallback(async () => {
    if (running.current.checking || running.current.updating) return;
    running.current.checking = true;
    setChecking(true);
    setProgress(null);
    let off: Unlisten | null = null;
    try {
      off = await window.api.onNexusProgress((p) => setProgress(p)).catch(() => null);
      const items = await window.api.nexusRefreshAll();
      messageBox(checkAllSummary(items, t));
      await latest.current.rescanMods();
    } catch (e) {
      messageBox(t('settings.nexus.checkAllFail', { error: localizeError(e) }));
    } finally {
      off?.();
      running.current.checking = false;
      setChecking(false);
      setProgress(null);
    }
  }, [t]);

  const updateAll = useCallback(async () => {
    if (running.current.checking || running.current.updating) return;
    running.current.updating = true;
    try {
      let items: UpdatableMod[];
      try {
        const list = await window.api.nexusListUpdatable();
        items = Array.isArray(list) ? list : [];
      } catch (e) {
        messageBox(t('settings.nexus.listFail', { error: localizeError(e) }));
        return;
      }
      if (items.length === 0) {
        messageBox(t('settings.nexus.noneToUpdate'));
        return;
      }
      if (!confirmBox(t('settings.nexus.confirmUpdateAll', { count: items.length }))) return;
      try {
        await requestUpdates(items, setUpdating);
      } catch (e) {
        console.error('updateAll failed', e);
      } finally {
        setUpdating(null);
        await latest.current.rescanMods();
      }
    } finally {
      running.current.updating = false;
    }
  }, [t]);

  return { checking, progress, updating, checkAll, updateAll };
}
