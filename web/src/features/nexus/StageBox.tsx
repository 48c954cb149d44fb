import { AlertCircle, CheckCircle2, Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { BoldText } from '../../components/BoldText';
import type { UpdateStage } from './useUpdateStage';

/** The share of a download done, in whole percent up to 100; null while the size is unknown. */
export function downloadPercent(downloaded: number | undefined, total: number | null | undefined): number | null {
  if (typeof total !== 'number' || !(total > 0)) return null;
  return Math.min(100, Math.round(((downloaded ?? 0) / total) * 100));
}

/** The state of an update of the shown mod; a waiting or failed one can be cancelled. */
export function StageBox({ stage, onCancel }: { stage: UpdateStage; onCancel: () => void }) {
  const { t } = useTranslation();
  const percent = downloadPercent(stage.downloaded, stage.total);
  let body;
  switch (stage.stage) {
    case 'waiting':
      body = (
        <div className="flex gap-2 text-amber-800">
          <Loader2 size={14} className="animate-spin shrink-0 mt-0.5" />
          <span>
            <BoldText text={t('nexus.browserAuthHint')} />
          </span>
        </div>
      );
      break;
    case 'downloading':
      body = (
        <div className="space-y-1 text-blue-800">
          <div className="truncate">{t('nexus.downloading', { file: stage.fileName || '...' })}</div>
          {percent !== null ? (
            <div className="h-1.5 rounded-full bg-blue-100 overflow-hidden">
              <div data-testid="nexus-stage-bar" className="h-full bg-blue-500" style={{ width: `${percent}%` }} />
            </div>
          ) : (
            <div>{`${Math.round((stage.downloaded ?? 0) / 1024)} KB`}</div>
          )}
        </div>
      );
      break;
    case 'extracting':
      body = (
        <div className="flex items-center gap-2 text-indigo-800">
          <Loader2 size={14} className="animate-spin shrink-0" />
          <span>{t('nexus.extracting')}</span>
        </div>
      );
      break;
    case 'done':
      body = (
        <div className="flex items-center gap-2 text-emerald-700">
          <CheckCircle2 size={14} className="shrink-0" />
          <span>{t('nexus.updateDone')}</span>
        </div>
      );
      break;
    default:
      body = (
        <div className="flex gap-2 text-red-700">
          <AlertCircle size={14} className="shrink-0 mt-0.5" />
          <span className="break-words min-w-0">{stage.error}</span>
        </div>
      );
  }
  const cancellable = stage.stage === 'waiting' || stage.stage === 'error';
  return (
    <div data-testid="nexus-stage" data-stage={stage.stage} className="rounded-lg border border-gray-200 bg-gray-50 p-2 text-xs space-y-2">
      {body}
      {cancellable && (
        <button
          type="button"
          data-testid="nexus-stage-cancel"
          onClick={onCancel}
          className="px-2 py-1 rounded-md bg-white border border-gray-200 text-gray-700 hover:bg-gray-100"
        >
          {t('nexus.cancel')}
        </button>
      )}
    </div>
  );
}
