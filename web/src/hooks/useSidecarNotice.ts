import { useCallback, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { ModInfo } from '../lib/records';
import type { ShowToast } from '../lib/types';

/**
 * Says which Nexus link files a scan found but could not read, so that the player knows why their mods show as
 * unlinked: once per file while the page lives, in one toast per scan. Gives the function that takes each list a
 * scan brings (not the list stored by the last run: a file may have been mended since).
 */
export function useSidecarNotice(showToast: ShowToast) {
  const { t } = useTranslation();
  const said = useRef(new Set<string>());
  const latest = useRef({ t, showToast });
  latest.current = { t, showToast };
  return useCallback((mods: ModInfo[]) => {
    const files = mods
      .map((m) => m?.unreadableSidecar)
      .filter((f): f is string => typeof f === 'string' && f !== '' && !said.current.has(f));
    if (files.length === 0) return;
    files.forEach((f) => said.current.add(f));
    const { t: tr, showToast: show } = latest.current;
    const text =
      files.length === 1
        ? tr('app.toast.sidecarUnreadable', { file: files[0] })
        : tr('app.toast.sidecarsUnreadable', { count: files.length, file: files[0] });
    show(text, 'error');
  }, []);
}
