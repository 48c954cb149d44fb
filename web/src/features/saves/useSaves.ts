import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { localizeError } from '../../lib/errors';
import type { SaveExportOpts, SavesResult, SimpleResult } from '../../lib/records';
import { useToast } from '../../hooks/useToast';

const NOTHING: SavesResult = { slots: [], backups: [] };

/** The Saves page's state: the last scan, loading, its own toast, and the three actions. */
export function useSaves() {
  const { t } = useTranslation();
  const [result, setResult] = useState<SavesResult>(NOTHING);
  const [loading, setLoading] = useState(false);
  const { toast, showToast } = useToast();

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setResult(await window.api.scanSaves());
    } catch {
      // the scan does not fail; a broken bridge leaves the last result
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  /** One action: its success text and a reload, its refusal as an error, a dismissed dialog as nothing. */
  const run = useCallback(
    async (action: () => Promise<SimpleResult>, okKey: string) => {
      let reply: SimpleResult;
      try {
        reply = await action();
      } catch (e) {
        const text = localizeError(e);
        if (text) showToast(text, 'error');
        return;
      }
      if (reply.success) {
        showToast(t(okKey), 'success');
        void load();
      } else if (reply.error) {
        showToast(localizeError(reply.error), 'error');
      }
    },
    [load, showToast, t],
  );

  return {
    result,
    loading,
    toast,
    refresh: () => void load(),
    exportSlot: (opts: SaveExportOpts) => void run(() => window.api.exportSave(opts), 'save.exportOk'),
    importSlot: (opts: SaveExportOpts) => void run(() => window.api.importSave(opts), 'save.importOk'),
    deleteBackup: (path: string) => void run(() => window.api.deleteBackup(path), 'save.backupDeleted'),
  };
}
