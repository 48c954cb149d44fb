import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { ModInfo } from '../lib/records';
import type { ShowToast } from '../lib/types';

/**
 * Says once per link file, in one toast per new list, which Nexus link files the scan found but could not read:
 * their mods show as unlinked, and the player should know why. The list stored by the last run is not taken for a
 * scan: the file may have been mended since.
 */
export function useSidecarNotice(mods: ModInfo[], showToast: ShowToast) {
  const { t } = useTranslation();
  const startList = useRef(mods);
  const said = useRef(new Set<string>());
  useEffect(() => {
    if (mods === startList.current) return;
    const files = mods
      .map((m) => m?.unreadableSidecar)
      .filter((f): f is string => typeof f === 'string' && f !== '' && !said.current.has(f));
    if (files.length === 0) return;
    files.forEach((f) => said.current.add(f));
    const text =
      files.length === 1
        ? t('app.toast.sidecarUnreadable', { file: files[0] })
        : t('app.toast.sidecarsUnreadable', { count: files.length, file: files[0] });
    showToast(text, 'error');
  }, [mods, showToast, t]);
}
