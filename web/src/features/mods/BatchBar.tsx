import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ModActions } from './modActions';

/** What can be done with the ticked mods of the list view; shown while some are ticked. */
export function BatchBar({ count, actions, onClear }: { count: number; actions: ModActions; onClear: () => void }) {
  const { t } = useTranslation();
  return (
    <div data-testid="batch-bar" className="ml-auto flex items-center gap-1 px-2 py-1 rounded-lg bg-blue-50 text-blue-700 text-xs">
      <span className="font-medium mr-1">{t('app.selected', { n: count })}</span>
      <button type="button" data-testid="batch-enable" className="px-2 py-0.5 rounded hover:bg-blue-100" onClick={() => void actions.batchToggle(true)}>
        {t('app.batchEnable')}
      </button>
      <button type="button" data-testid="batch-disable" className="px-2 py-0.5 rounded hover:bg-blue-100" onClick={() => void actions.batchToggle(false)}>
        {t('app.batchDisable')}
      </button>
      <button type="button" data-testid="batch-uninstall" className="px-2 py-0.5 rounded text-red-600 hover:bg-red-50" onClick={() => actions.confirmBatchUninstall()}>
        {t('app.batchUninstall')}
      </button>
      <button type="button" data-testid="batch-clear" title={t('common.close')} className="p-0.5 rounded hover:bg-blue-100" onClick={onClear}>
        <X size={13} />
      </button>
    </div>
  );
}
