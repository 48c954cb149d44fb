import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isRateLimited, localizeError } from '../lib/errors';
import type { NexusConfigInfo, RefreshAllItem } from '../lib/records';
import type { ShowToast } from '../lib/types';

function itemsOf(items: unknown): Array<Partial<RefreshAllItem> | null> {
  return Array.isArray(items) ? (items as Array<Partial<RefreshAllItem> | null>) : [];
}

/** How many mods of an update check have a newer version on Nexus Mods. */
export function countUpdates(items: unknown): number {
  return itemsOf(items).filter((i) => i && i.ok && i.updateAvailable).length;
}

/** The items of an update check that Nexus Mods' request limit stopped (the rest of the list was not asked). */
export function rateLimitedItems(items: unknown): Array<Partial<RefreshAllItem>> {
  return itemsOf(items).filter((i): i is Partial<RefreshAllItem> => !!i && !i.ok && isRateLimited(i.error));
}

/** The Nexus settings as last read, and the update check: once at the start when a key is set, and on request. */
export function useNexusUpdates(d: { showToast: ShowToast; rescanMods: () => Promise<void>; openSettings: () => void }) {
  const { t } = useTranslation();
  const [config, setConfigState] = useState<NexusConfigInfo | null>(null);
  const [checking, setChecking] = useState(false);
  // the copy a check falls back on when the settings cannot be read
  const configRef = useRef<NexusConfigInfo | null>(null);
  const setConfig = useCallback((c: NexusConfigInfo | null) => {
    configRef.current = c;
    setConfigState(c);
  }, []);
  const latest = useRef(d);
  latest.current = d;


  const checkUpdates = useCallback(async () => {
    const { showToast, rescanMods, openSettings } = latest.current;
    let cfg = configRef.current;
    try {
      cfg = await window.api.getNexusConfig();
      setConfig(cfg);
    } catch {
      // the copy read earlier stands
    }
    if (!cfg?.hasKey) {
      showToast(t('app.toast.noNexusKey'), 'error');
      openSettings();
      return;
    }
    setChecking(true);
    try {
      const items = await window.api.nexusRefreshAll();
      const updates = countUpdates(items);
      const [limited] = rateLimitedItems(items);
      if (limited) showToast(t('app.toast.checkUpdatesStopped', { updates, error: localizeError(limited.error) }), 'error');
      else showToast(t('app.toast.checkUpdatesDone', { updates }));
      await rescanMods();
    } catch (e) {
      showToast(localizeError(e), 'error');
    } finally {
      setChecking(false);
    }
  }, [setConfig, t]);

  const loadAtStart = useCallback(() => {
    window.api
      .getNexusConfig()
      .then((cfg) => {
        setConfig(cfg);
        if (!cfg || !cfg.hasKey) return;
        window.api
          .nexusRefreshAll()
          .then((items) => {
            const updates = countUpdates(items);
            if (updates > 0) latest.current.showToast(t('app.toast.checkUpdatesDone', { updates }));
          })
          .catch((e: unknown) => console.warn('[App] 启动时 Nexus 刷新失败:', e));
      })
      .catch((e: unknown) => console.warn('[App] 读取 Nexus 配置失败:', e));
  }, [setConfig, t]);

  return { config, checking, checkUpdates, loadAtStart };
}
