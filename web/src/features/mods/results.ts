// How the Mods page takes a command's ModResult: a toast for the outcome, and the new list it carries.

import { localizeError } from '../../lib/errors';
import type { ModInfo, ModResult } from '../../lib/records';
import type { ShowToast } from '../../lib/types';

export interface ResultDeps {
  showToast: ShowToast;
  applyModList: (list: unknown) => void;
  rescanMods: () => Promise<void>;
}

export interface ReportOptions {
  /** The list is taken on success unless this is false. */
  takeList?: boolean;
  /** A failure this says true for shows nothing (a dismissed dialog). */
  quiet?: (reply: unknown) => boolean;
  /** Runs after a success has been shown and its list taken. */
  then?: (r: ModResult) => void;
}

export function isResult(r: unknown): r is ModResult {
  return typeof r === 'object' && r !== null;
}

export function createResultReporter(d: ResultDeps) {
  /** The reply's list, or a rescan when it carries none. */
  const takeList = (r: ModResult) => {
    if (r.mods) d.applyModList(r.mods);
    else void d.rescanMods();
  };

  /** Runs the call and toasts the result: `success` on success (taking the new list), else the error, localised. */
  async function report(
    call: () => Promise<unknown>,
    success: (r: ModResult) => string,
    opts: ReportOptions = {},
  ): Promise<void> {
    try {
      const r = await call();
      if (isResult(r) && r.success) {
        d.showToast(success(r));
        if (opts.takeList !== false) takeList(r);
        opts.then?.(r);
      } else if (!opts.quiet?.(r)) {
        d.showToast(localizeError(isResult(r) ? r.error : r), 'error');
      }
    } catch (e) {
      d.showToast(localizeError(e), 'error');
    }
  }

  return { report, takeList };
}

/** What a batch of calls came to: how many succeeded, how many did not, and the first failure. */
export interface BatchOutcome {
  done: number;
  failed: number;
  firstError: unknown;
}

/**
 * Sends one call per item, each waiting for the one before, and counts the replies that report success. A
 * rejected call ends the batch; it and the items never sent count as failed.
 */
export async function runBatch<T>(items: readonly T[], call: (item: T) => Promise<unknown>): Promise<BatchOutcome> {
  let done = 0;
  let failure: { error: unknown } | null = null;
  for (const item of items) {
    try {
      const r = await call(item);
      if (isResult(r) && r.success === true) done++;
      else failure ??= { error: isResult(r) ? r.error : r };
    } catch (e) {
      failure ??= { error: e };
      break;
    }
  }
  return { done, failed: items.length - done, firstError: failure?.error };
}

/** The batch's success text alone when nothing failed; else, as an error, with the failures and the first one's text. */
export function showBatchOutcome(
  d: { showToast: ShowToast; t: (key: string, values?: Record<string, unknown>) => string },
  outcome: BatchOutcome,
  successText: string,
): void {
  if (outcome.failed === 0) {
    d.showToast(successText);
    return;
  }
  const error = localizeError(outcome.firstError) || d.t('common.unknown');
  d.showToast(d.t('app.toast.batchFailed', { done: successText, count: outcome.failed, error }), 'error');
}

export function namesOf(list: readonly ModInfo[]): string[] {
  return list.map((m) => m.name ?? '');
}
