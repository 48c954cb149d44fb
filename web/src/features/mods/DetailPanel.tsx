import { Package, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useAppActions } from '../../hooks/useAppActions';
import type { NoteMap } from '../../lib/types';
import { NexusPanel } from '../nexus/NexusPanel';
import { displayName, translatedName, type ModEntry } from './entries';
import { entryKey } from './listing';
import type { ModActions } from './modActions';

export interface DetailPanelProps {
  mod: ModEntry;
  notes: NoteMap;
  translations: unknown;
  actions: ModActions;
  onClose: () => void;
}

/** The detail panel's frame: name, state, the installed copies and the enable and uninstall actions. */
export function DetailPanel({ mod, notes, translations, actions, onClose }: DetailPanelProps) {
  const { t } = useTranslation();
  const { showToast } = useAppActions();
  const copies = mod._groupList ?? [];
  return (
    <aside data-testid="detail-panel" className="w-80 shrink-0 border-l border-gray-200 bg-white flex flex-col">
      <div className="flex items-center justify-between px-4 py-3 border-b border-gray-100">
        <h2 data-testid="detail-title" className="font-semibold text-gray-900 truncate">
          {displayName(mod, notes, translatedName(mod, translations))}
        </h2>
        <button type="button" data-testid="detail-close" title={t('common.close')} onClick={onClose} className="p-1 text-gray-400 hover:text-gray-700">
          <X size={16} />
        </button>
      </div>
      <div className="p-4 space-y-3 text-sm overflow-y-auto">
        <div className="text-gray-500">
          {t('modDetail.status')}: {mod.enabled ? t('common.enabled') : t('common.disabled')}
        </div>
        {copies.length > 1 && (
          <ul className="space-y-1">
            {copies.map((c) => (
              <li key={entryKey(c)}>
                <button
                  type="button"
                  data-testid="detail-copy"
                  onClick={() => void actions.switchVersion(c, mod)}
                  className={`w-full text-left px-2 py-1 rounded-md text-xs ${c.enabled ? 'bg-emerald-50 text-emerald-700' : 'bg-gray-50 text-gray-600'}`}
                >
                  {t(c.isWorkshop ? 'modDetail.workshop' : 'modDetail.local')} · {c.folderName}
                </button>
              </li>
            ))}
          </ul>
        )}
        <NexusPanel mod={mod} onChange={actions.rescanMods} onError={(message) => showToast(message, 'error')} />
        <div className="flex gap-2">
          <button
            type="button"
            data-testid="detail-toggle"
            onClick={() => void actions.toggleEntry(mod)}
            className="flex-1 py-1.5 rounded-lg bg-gray-900 text-white text-sm"
          >
            {mod.enabled ? t('modDetail.disableMod') : t('modDetail.enableMod')}
          </button>
          <button
            type="button"
            data-testid="detail-uninstall"
            onClick={() => actions.confirmUninstall(mod)}
            className="flex-1 py-1.5 rounded-lg bg-red-50 text-red-600 text-sm"
          >
            {t('modDetail.uninstallMod')}
          </button>
        </div>
      </div>
    </aside>
  );
}

/** The list view's panel before a mod is selected. */
export function DetailPlaceholder() {
  const { t } = useTranslation();
  return (
    <aside data-testid="detail-empty" className="w-80 shrink-0 border-l border-gray-200 bg-white flex flex-col items-center justify-center gap-2 text-gray-400">
      <Package size={36} />
      <span className="text-sm">{t('modDetail.selectAMod')}</span>
    </aside>
  );
}
