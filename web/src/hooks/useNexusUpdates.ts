import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { localizeError } from '../lib/errors';
import type { NexusConfigInfo, RefreshAllItem } from '../lib/records';
import type { ShowToast } from '../lib/types';

/** How many mods of an update check have a newer version on Nexus Mods. */
export function countUpdates(items: unknown): number {
  const list = Array.isArray(items) ? (items as Array<Partial<RefreshAllItem> | null>) : [];
  return list.filter((i) => i && i.ok && i.updateAvailable).length;
}

/** The Nexus settings as last read, and the update check: once at the start when a key is set, and on request. */
export function useNexusUpdates(d: { showToast: ShowToast; rescanMods: () => Promise<void> }) {
  const { t } = useTranslation();
  const [config, setConfig] = useState<NexusConfigInfo | null>(null);
  const [checking, setChecking] = useState(false);
  const { showToast, rescanMods } = d;

  /** Refreshes every bound mod; resolves to the number of updates found. */
  const refreshAll = useCallback(async () => countUpdates(await window.api.nexusRefreshAll()), []);

  const hasKey = !!config?.hasKey;
  const checkUpdates = useCallback(async () => {
    if (!hasKey) {
      showToast(t('app.toast.noNexusKey'), 'error');
      return;
    }
    setChecking(true);
    try {
      const updates = await refreshAll();
      showToast(t('app.toast.checkUpdatesDone', { updates }));
      await rescanMods();
    } catch (e) {
      showToast(localizeError(e), 'error');
    } finally {
      setChecking(false);
    }
  }, [hasKey, refreshAll, rescanMods, showToast, t]);

  const loadAtStart = useCallback(() => {
    window.api
      .getNexusConfig()
      .then((cfg) => {
        setConfig(cfg);
        if (!cfg || !cfg.hasKey) return;
        refreshAll()
          .then((updates) => {
            if (updates > 0) showToast(t('app.toast.checkUpdatesDone', { updates }));
          })
          .catch((e: unknown) => console.warn('[App] 启动时 Nexus 刷新失败:', e));
      })
      .catch((e: unknown) => console.warn('[App] 读取 Nexus 配置失败:', e));
  }, [refreshAll, showToast, t]);

  return { config, checking, checkUpdates, loadAtStart };
}
