import { Download, Upload } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { formatSize } from '../../lib/format';
import type { SaveExportOpts, SaveSlot, SaveSlotName } from '../../lib/records';
import { SaveSummary } from './SaveSummary';
import { formatDateTime } from './saveText';

const SLOT_TITLE: Record<SaveSlotName, string> = { profile1: 'save.slot1', profile2: 'save.slot2', profile3: 'save.slot3' };

export interface SaveSlotCardProps {
  slot: SaveSlotName;
  data: SaveSlot | undefined;
  modded: boolean;
  onExport: (opts: SaveExportOpts) => void;
  onImport: (opts: SaveExportOpts) => void;
}

/** One of the six slots: its summary (or size and time), and export and import. */
export function SaveSlotCard({ slot, data, modded, onExport, onImport }: SaveSlotCardProps) {
  const { t, i18n } = useTranslation();
  const empty = !data || data.empty;
  const language = i18n.language || 'en-US';
  const border = empty
    ? 'border-gray-200'
    : modded
      ? 'border-purple-300 shadow-md shadow-purple-100'
      : 'border-gray-300 shadow-md';
  const badge = empty
    ? 'bg-gray-100 text-gray-500'
    : modded
      ? 'bg-purple-100 text-purple-700'
      : 'bg-emerald-100 text-emerald-700';
  const exportTone = modded ? 'bg-purple-600 hover:bg-purple-700' : 'bg-gray-900 hover:bg-gray-800';
  const opts = { slot, modded };
  return (
    <div
      data-testid={`slot-${slot}${modded ? '-modded' : ''}`}
      data-empty={empty || undefined}
      className={`flex flex-col rounded-xl border bg-white p-4 ${border}`}
    >
      <div className="flex items-center justify-between gap-2 mb-3">
        <div className="flex items-center gap-1.5 font-semibold text-gray-900">
          <span>{t(SLOT_TITLE[slot])}</span>
          {modded && <span className="px-1.5 py-0.5 rounded bg-purple-100 text-purple-700 text-[10px] font-bold">MOD</span>}
        </div>
        <span data-testid="slot-badge" className={`px-2 py-0.5 rounded-full text-[11px] font-medium ${badge}`}>
          {empty ? t('save.empty') : t('save.hasData')}
        </span>
      </div>

      <div className="flex-1">
        {empty ? (
          <p className="py-6 text-center text-sm text-gray-400">{t('save.noSaveData')}</p>
        ) : data.summary ? (
          <SaveSummary summary={data.summary} accent={modded ? 'purple' : 'emerald'} />
        ) : (
          <div className="space-y-1 text-sm text-gray-600" data-testid="slot-plain">
            <p>{t('save.size', { size: formatSize(data.size) })}</p>
            <p>{t('save.lastModified', { time: formatDateTime(data.lastModified, language) })}</p>
          </div>
        )}
      </div>

      {!empty && (
        <p data-testid="slot-meta" className="mt-3 text-[11px] text-gray-400">
          {formatSize(data.size)} · {formatDateTime(data.lastModified, language)}
        </p>
      )}

      <div className="mt-3 flex gap-2">
        <button
          type="button"
          data-testid="btn-export"
          disabled={empty}
          onClick={() => onExport(opts)}
          className={`flex-1 inline-flex items-center justify-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium text-white transition-colors disabled:opacity-40 disabled:cursor-not-allowed ${exportTone}`}
        >
          <Download size={14} />
          {t('save.export')}
        </button>
        <button
          type="button"
          data-testid="btn-import"
          onClick={() => onImport(opts)}
          className="flex-1 inline-flex items-center justify-center gap-1.5 rounded-lg border border-gray-200 bg-white px-3 py-1.5 text-sm font-medium text-gray-700 hover:bg-gray-50 transition-colors"
        >
          <Upload size={14} />
          {t('save.import')}
        </button>
      </div>
    </div>
  );
}
