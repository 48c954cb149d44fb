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

export function namesOf(list: readonly ModInfo[]): string[] {
  return list.map((m) => m.name ?? '');
}
