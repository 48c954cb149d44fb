import { Archive, ArchiveRestore, FolderOpen, Gamepad2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { BatchBar } from './BatchBar';
import type { ModActions } from './modActions';

export interface ActionRowProps {
  /** The list view's select-all box: shown in the list view only. */
  selectAll: { checked: boolean; onChange: () => void } | null;
  selectedCount: number;
  actions: ModActions;
  onClearSelection: () => void;
}

const toolButton = 'inline-flex items-center gap-1.5 px-2.5 py-1 rounded-md text-xs text-gray-600 hover:bg-gray-100';

/** The row under the toolbar: select all, the two folders, backup and restore, and the batch bar. */
export function ActionRow({ selectAll, selectedCount, actions, onClearSelection }: ActionRowProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap items-center gap-1">
      {selectAll && (
        <input
          type="checkbox"
          data-testid="select-all"
          checked={selectAll.checked}
          onChange={selectAll.onChange}
          className="w-4 h-4 mr-2"
        />
      )}
      <button type="button" data-testid="open-mods-dir" className={toolButton} onClick={() => void window.api.openModsDir().catch(() => {})}>
        <FolderOpen size={13} />
        {t('app.modsFolder')}
      </button>
      <button type="button" data-testid="open-game-dir" className={toolButton} onClick={() => void window.api.openGameDir().catch(() => {})}>
        <Gamepad2 size={13} />
        {t('app.gameDir')}
      </button>
      <button type="button" data-testid="btn-backup" className={toolButton} onClick={() => void actions.runBackup()}>
        <Archive size={13} />
        {t('app.backup')}
      </button>
      <button type="button" data-testid="btn-restore" className={toolButton} onClick={() => actions.confirmRestore()}>
        <ArchiveRestore size={13} />
        {t('app.restore')}
      </button>
      {selectedCount > 0 && <BatchBar count={selectedCount} actions={actions} onClear={onClearSelection} />}
    </div>
  );
}
