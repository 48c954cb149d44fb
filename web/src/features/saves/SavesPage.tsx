import { FolderOpen, Gamepad2, HardDrive, RefreshCw, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Toast } from '../../components/Toast';
import { formatSize } from '../../lib/format';
import type { SaveExportOpts, SaveSlot } from '../../lib/records';
import { SaveSlotCard } from './SaveSlotCard';
import { formatDateTime } from './saveText';
import { useSaves } from './useSaves';

const SLOTS = ['profile1', 'profile2', 'profile3'] as const;

function SlotSection(props: {
  title: string;
  icon: JSX.Element;
  modded: boolean;
  slots: SaveSlot[];
  onExport: (opts: SaveExportOpts) => void;
  onImport: (opts: SaveExportOpts) => void;
}) {
  return (
    <section data-testid={props.modded ? 'section-modded' : 'section-normal'}>
      <h2 className="flex items-center gap-2 mb-3 text-sm font-semibold text-gray-700">
        {props.icon}
        {props.title}
      </h2>
      <div className="grid grid-cols-3 gap-4">
        {SLOTS.map((slot) => (
          <SaveSlotCard
            key={slot}
            slot={slot}
            modded={props.modded}
            data={props.slots.find((s) => s.slot === slot && s.modded === props.modded)}
            onExport={props.onExport}
            onImport={props.onImport}
          />
        ))}
      </div>
    </section>
  );
}

/** The Saves page: the six slots with export and import, and the automatic backups. */
export function SavesPage() {
  const { t, i18n } = useTranslation();
  const saves = useSaves();
  const { slots, backups } = saves.result;
  return (
    <div className="h-full overflow-y-auto" data-testid="saves-page">
      <div className="max-w-5xl mx-auto p-6 space-y-6">
        <header className="flex items-start justify-between gap-4">
          <div>
            <h1 className="text-xl font-bold text-gray-900">{t('save.title')}</h1>
            <p className="text-sm text-gray-500">{t('save.subtitle')}</p>
          </div>
          <div className="flex items-center gap-2">
            <button
              type="button"
              data-testid="btn-saves-refresh"
              onClick={saves.refresh}
              className="inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium border bg-white text-gray-700 border-gray-200 hover:bg-gray-50"
            >
              <RefreshCw size={14} className={saves.loading ? 'animate-spin' : ''} />
              {t('common.refresh')}
            </button>
            <button
              type="button"
              data-testid="btn-saves-folder"
              onClick={() => void window.api.openSavesDir().catch(() => {})}
              className="inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium border bg-white text-gray-700 border-gray-200 hover:bg-gray-50"
            >
              <FolderOpen size={14} />
              {t('save.openFolder')}
            </button>
          </div>
        </header>

        <SlotSection
          title={t('save.normal')}
          icon={<HardDrive size={16} className="text-emerald-600" />}
          modded={false}
          slots={slots}
          onExport={saves.exportSlot}
          onImport={saves.importSlot}
        />
        <SlotSection
          title={t('save.modded')}
          icon={<Gamepad2 size={16} className="text-purple-600" />}
          modded
          slots={slots}
          onExport={saves.exportSlot}
          onImport={saves.importSlot}
        />

        {backups.length > 0 && (
          <section data-testid="section-backups">
            <h2 className="mb-3 text-sm font-semibold text-gray-700">{t('save.backupSection')}</h2>
            <ul className="divide-y divide-gray-100 rounded-xl border border-gray-200 bg-white">
              {backups.map((b) => (
                <li key={b.path} data-testid="backup-row" className="flex items-center justify-between gap-3 px-4 py-2.5">
                  <div className="min-w-0">
                    <div data-testid="backup-name" className="text-sm font-semibold text-gray-900 truncate">
                      {b.name}
                    </div>
                    <div className="text-xs text-gray-500">
                      {formatDateTime(b.time, i18n.language || 'en-US')} · {formatSize(b.size)}
                    </div>
                  </div>
                  <button
                    type="button"
                    data-testid="btn-delete-backup"
                    title={t('save.deleteBackup')}
                    aria-label={t('save.deleteBackup')}
                    onClick={() => saves.deleteBackup(b.path)}
                    className="shrink-0 p-1.5 rounded-lg text-gray-400 hover:text-red-600 hover:bg-red-50"
                  >
                    <Trash2 size={16} />
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}

        {slots.length === 0 && !saves.loading && (
          <div data-testid="no-game-saves" className="flex flex-col items-center py-10 text-center text-gray-400">
            <HardDrive size={48} className="mb-3" />
            <p className="text-sm font-medium text-gray-600">{t('save.noGameSaves')}</p>
            <p className="text-xs">{t('save.noGameSavesHint')}</p>
          </div>
        )}
      </div>
      <Toast toast={saves.toast} />
    </div>
  );
}
