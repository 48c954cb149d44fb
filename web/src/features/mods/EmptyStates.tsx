import { FolderOpen, Package } from 'lucide-react';
import { useTranslation } from 'react-i18next';

/** No entry to show: none installed, or none left by the filters or the search. */
export function EmptyState({ searching }: { searching: boolean }) {
  const { t } = useTranslation();
  return (
    <div data-testid="empty-state" className="flex flex-col items-center justify-center py-20 text-gray-500 gap-2">
      <Package size={40} className="text-gray-300" />
      <div className="text-sm font-medium">{searching ? t('app.noMatch') : t('app.noMods')}</div>
      <div className="text-xs text-gray-400">{t('app.dropHint')}</div>
    </div>
  );
}

/** The list view without a game folder. */
export function NoGamePath({ onChooseGameFolder }: { onChooseGameFolder: () => void }) {
  const { t } = useTranslation();
  return (
    <div data-testid="no-game-path" className="flex flex-col items-center justify-center py-20 gap-3 text-gray-500">
      <FolderOpen size={40} className="text-gray-300" />
      <div className="text-sm">{t('app.noGamePath')}</div>
      <button type="button" onClick={onChooseGameFolder} className="px-3 py-1.5 rounded-lg bg-gray-900 text-white text-sm">
        {t('app.selectGamePath')}
      </button>
    </div>
  );
}
