import { AlertCircle, Check, FileText, Folder, FolderOpen, Loader, RefreshCw, Sparkles, Trash2, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { localizeBackendText as backendText } from '../../lib/backendMessages';
import type { UnmanagedEntry } from '../../lib/records';
import { type AdoptStatus, useAdoptUnmanaged } from './useAdoptUnmanaged';

const ACTION_KEYS: Record<string, string> = {
  flatten: 'adopt.actionFlatten',
  generate_stub: 'adopt.actionGenStub',
  patch_manifest: 'adopt.actionPatch',
  delete_orphan: 'adopt.actionDeleteOrphan',
};

export interface AdoptUnmanagedDialogProps {
  open: boolean;
  onClose: () => void;
  /** Runs after each repair that succeeded. */
  onChanged: () => void;
}

/** The entries of the mods folders that are no mods, each with its proposed repair, one by one or all at once. */
export function AdoptUnmanagedDialog({ open, onClose, onChanged }: AdoptUnmanagedDialogProps) {
  const { t } = useTranslation();
  const { entries, scanning, statuses, scan, adopt, adoptAll } = useAdoptUnmanaged(open, onChanged);
  if (!open) return null;

  let body;
  if (scanning) {
    body = (
      <div className="flex items-center justify-center gap-2 py-12 text-sm text-gray-500">
        <Loader size={16} className="animate-spin" />
        {t('adopt.scanning')}
      </div>
    );
  } else if (entries.length === 0) {
    body = <div className="py-12 text-center text-sm text-gray-500">{t('adopt.noneFound')}</div>;
  } else {
    body = (
      <ul className="divide-y divide-gray-100">
        {entries.map((entry) => (
          <EntryRow key={entry.path} entry={entry} status={statuses[entry.path]} onAdopt={() => void adopt(entry)} />
        ))}
      </ul>
    );
  }

  return (
    <div data-testid="adopt-backdrop" className="fixed inset-0 z-50 flex items-center justify-center bg-black/50" onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        data-testid="adopt-dialog"
        className="bg-white rounded-xl shadow-2xl flex flex-col max-h-[85vh]"
        style={{ width: 720 }}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center gap-2 px-6 pt-5">
          <Sparkles size={18} className="text-amber-500" />
          <h3 className="font-bold text-gray-900 flex-1">{t('adopt.title')}</h3>
          <button type="button" aria-label={t('common.close')} className="p-1 rounded hover:bg-gray-100 text-gray-500" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <p className="px-6 pt-2 pb-3 text-xs text-gray-500">{t('adopt.intro')}</p>
        <div className="flex-1 min-h-0 overflow-y-auto px-6 border-t border-b border-gray-100">{body}</div>
        <div className="flex items-center gap-2 px-6 py-4">
          <button
            type="button"
            data-testid="adopt-rescan"
            disabled={scanning}
            className="inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm border border-gray-200 text-gray-700 hover:bg-gray-50 disabled:opacity-50"
            onClick={() => void scan()}
          >
            <RefreshCw size={14} className={scanning ? 'animate-spin' : ''} />
            {t('adopt.rescan')}
          </button>
          <div className="flex-1" />
          <button
            type="button"
            data-testid="adopt-close"
            className="px-3 py-1.5 rounded-lg text-sm bg-gray-100 text-gray-700 hover:bg-gray-200"
            onClick={onClose}
          >
            {t('common.close')}
          </button>
          <button
            type="button"
            data-testid="adopt-all"
            disabled={scanning || entries.length === 0}
            className="px-3 py-1.5 rounded-lg text-sm font-medium text-white bg-gray-900 hover:bg-gray-800 disabled:opacity-50"
            onClick={() => void adoptAll()}
          >
            {t('adopt.adoptAll')}
          </button>
        </div>
      </div>
    </div>
  );
}

function EntryRow({ entry, status, onAdopt }: { entry: UnmanagedEntry; status: AdoptStatus | undefined; onAdopt: () => void }) {
  const { t } = useTranslation();
  const busy = status === 'busy';
  const done = status === 'done';
  const error = status !== undefined && !busy && !done ? status : null;
  const orphan = entry.action === 'delete_orphan';
  const actionKey = ACTION_KEYS[entry.action];

  let buttonClass = orphan ? 'bg-red-600 hover:bg-red-700' : 'bg-gray-900 hover:bg-gray-800';
  if (done) buttonClass = 'bg-emerald-600';
  let content;
  if (busy) {
    content = (
      <>
        <Loader size={13} className="animate-spin" />
        {t('adopt.processing')}
      </>
    );
  } else if (done) {
    content = (
      <>
        <Check size={13} />
        {orphan ? t('adopt.verbDeleted') : t('adopt.verbAdopted')}
      </>
    );
  } else if (orphan) {
    content = (
      <>
        <Trash2 size={13} />
        {t('adopt.verbDelete')}
      </>
    );
  } else {
    content = t('adopt.verbAdopt');
  }

  return (
    <li data-testid="adopt-row" data-path={entry.path} className="flex items-start gap-3 py-3">
      <div className="pt-0.5 shrink-0">
        {entry.is_folder ? <Folder size={18} className="text-amber-500" /> : <FileText size={18} className="text-gray-400" />}
      </div>
      <div className="flex-1 min-w-0">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium text-sm text-gray-900 break-all">{entry.name}</span>
          {!entry.enabled && (
            <span className="px-1.5 py-0.5 rounded text-[11px] bg-gray-100 text-gray-500">{t('adopt.disabled')}</span>
          )}
          <span data-testid="adopt-action" className="px-1.5 py-0.5 rounded text-[11px] bg-blue-50 text-blue-700">
            {actionKey ? t(actionKey) : entry.action}
          </span>
        </div>
        <div className="text-xs text-gray-500 mt-0.5">{backendText(entry.reason)}</div>
        {entry.hint && <div className="text-xs text-gray-400 mt-0.5 break-all">{t('adopt.detected', { hint: backendText(entry.hint) })}</div>}
        {error !== null && (
          <div data-testid="adopt-error" className="flex items-start gap-1 text-xs text-red-600 mt-1 break-all">
            <AlertCircle size={13} className="shrink-0 mt-px" />
            <span>{backendText(error)}</span>
          </div>
        )}
      </div>
      <div className="flex items-center gap-1.5 shrink-0">
        <button
          type="button"
          data-testid="adopt-open"
          title={t('adopt.openInExplorer')}
          className="p-1.5 rounded-lg text-gray-500 hover:bg-gray-100"
          onClick={() => void window.api.openPath(entry.path).catch(() => {})}
        >
          <FolderOpen size={15} />
        </button>
        <button
          type="button"
          data-testid="adopt-one"
          disabled={busy || done}
          className={`inline-flex items-center gap-1 px-2.5 py-1.5 rounded-lg text-xs font-medium text-white disabled:cursor-default ${buttonClass}`}
          onClick={onAdopt}
        >
          {content}
        </button>
      </div>
    </li>
  );
}
