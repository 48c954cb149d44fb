import {
  AlertCircle,
  CheckCircle2,
  ChevronDown,
  ChevronUp,
  Download,
  Loader2,
  Pause,
  Play,
  X,
  XCircle,
} from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  countEntries,
  entriesInOrder,
  formatDownloadSize,
  progressPercent,
  type DownloadEntry,
} from '../../lib/downloads';
import type { ModInfo } from '../../lib/records';
import { useDownloads } from './useDownloads';

type Actions = ReturnType<typeof useDownloads>;

function StageIcon({ stage }: { stage: DownloadEntry['stage'] }) {
  const cls = 'w-4 h-4 shrink-0';
  switch (stage) {
    case 'waiting':
      return <Loader2 className={`${cls} animate-spin text-amber-500`} />;
    case 'downloading':
      return <Download className={`${cls} text-blue-500`} />;
    case 'paused':
      return <Pause className={`${cls} text-orange-500`} />;
    case 'extracting':
      return <Loader2 className={`${cls} animate-spin text-indigo-500`} />;
    case 'done':
      return <CheckCircle2 className={`${cls} text-green-500`} />;
    case 'error':
      return <AlertCircle className={`${cls} text-red-500`} />;
  }
}

function IconButton(props: { label: string; testId: string; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      title={props.label}
      aria-label={props.label}
      data-testid={props.testId}
      onClick={props.onClick}
      className="p-1 rounded text-gray-400 hover:text-gray-700 hover:bg-gray-100"
    >
      {props.children}
    </button>
  );
}

function EntryLine({ entry, actions }: { entry: DownloadEntry; actions: Actions }) {
  const { t } = useTranslation();
  switch (entry.stage) {
    case 'waiting':
      return <>{t('download.awaitAuth')}</>;
    case 'downloading': {
      let line = formatDownloadSize(entry.downloaded);
      if (typeof entry.total === 'number') line += ` / ${formatDownloadSize(entry.total)}`;
      if (entry.fileName) line += ` · ${entry.fileName}`;
      return <>{line}</>;
    }
    case 'paused': {
      const sizes = entry.downloaded && entry.total ? ` · ${formatDownloadSize(entry.downloaded)} / ${formatDownloadSize(entry.total)}` : '';
      return <>{t('download.paused') + sizes}</>;
    }
    case 'extracting':
      return <>{t('download.extracting')}</>;
    case 'done':
      return <>{t('download.installed', { file: entry.fileName ? t('download.installedFile', { name: entry.fileName }) : '' })}</>;
    case 'error':
      return (
        <>
          <span className="text-red-600 break-words">{entry.error}</span>
          {entry.retryable && (
            <button
              type="button"
              data-testid="download-retry"
              onClick={() => void actions.retry(entry.instanceKey)}
              className="ml-2 text-blue-600 hover:underline"
            >
              {t('download.retry')}
            </button>
          )}
        </>
      );
  }
}

function EntryControls({ entry, actions }: { entry: DownloadEntry; actions: Actions }) {
  const { t } = useTranslation();
  const key = entry.instanceKey;
  const cancel = (
    <IconButton label={t('download.cancel')} testId="download-cancel" onClick={() => void actions.cancel(key)}>
      <XCircle className="w-4 h-4" />
    </IconButton>
  );
  switch (entry.stage) {
    case 'done':
    case 'error':
      return (
        <IconButton label={t('common.close')} testId="download-dismiss" onClick={() => actions.dismiss(key)}>
          <X className="w-4 h-4" />
        </IconButton>
      );
    case 'waiting':
      return cancel;
    case 'downloading':
      return (
        <>
          <IconButton label={t('download.pause')} testId="download-pause" onClick={() => actions.pause(key)}>
            <Pause className="w-4 h-4" />
          </IconButton>
          {cancel}
        </>
      );
    case 'paused':
      return (
        <>
          <IconButton label={t('download.resume')} testId="download-resume" onClick={() => actions.resume(key)}>
            <Play className="w-4 h-4" />
          </IconButton>
          {cancel}
        </>
      );
    case 'extracting':
      return null;
  }
}

function Entry({ entry, actions }: { entry: DownloadEntry; actions: Actions }) {
  const percent = entry.stage === 'downloading' || entry.stage === 'paused' ? progressPercent(entry) : null;
  return (
    <li data-testid="download-entry" data-key={entry.instanceKey} data-stage={entry.stage} className="px-3 py-2">
      <div className="flex items-start gap-2">
        <div className="pt-0.5">
          <StageIcon stage={entry.stage} />
        </div>
        <div className="flex-1 min-w-0">
          <div className="text-sm font-medium text-gray-800 truncate" title={entry.name}>
            {entry.name}
          </div>
          <div data-testid="download-line" className="text-xs text-gray-500 mt-0.5 break-words">
            <EntryLine entry={entry} actions={actions} />
          </div>
        </div>
        <div className="flex items-center shrink-0">
          <EntryControls entry={entry} actions={actions} />
        </div>
      </div>
      {percent !== null && (
        <div className="mt-1.5 h-1 rounded bg-gray-100 overflow-hidden">
          <div
            data-testid="download-bar"
            className={`h-full ${entry.stage === 'paused' ? 'bg-orange-400' : 'bg-blue-500'}`}
            style={{ width: `${percent}%` }}
          />
        </div>
      )}
    </li>
  );
}

/** Every Nexus download and install the back end reports, in the bottom-left corner of every page. */
export function DownloadsPanel({ mods, onRefresh }: { mods: readonly ModInfo[]; onRefresh: () => Promise<void> }) {
  const { t } = useTranslation();
  const actions = useDownloads(mods, onRefresh);
  const [collapsed, setCollapsed] = useState(false);
  const list = entriesInOrder(actions.entries);
  if (list.length === 0) return null;
  const counts = countEntries(actions.entries);
  return (
    <div
      data-testid="downloads-panel"
      className="fixed bottom-6 left-6 z-50 w-80 rounded-lg border border-gray-200 bg-white shadow-lg overflow-hidden"
    >
      <button
        type="button"
        data-testid="downloads-header"
        aria-expanded={!collapsed}
        onClick={() => setCollapsed((c) => !c)}
        className="w-full flex items-center gap-2 px-3 py-2 bg-gray-50 hover:bg-gray-100 text-left"
      >
        <Download className="w-4 h-4 text-gray-600" />
        <span className="text-sm font-semibold text-gray-800 flex-1">{t('download.title')}</span>
        {counts.active > 0 && <span className="text-xs text-blue-600">{t('download.active', { n: counts.active })}</span>}
        {counts.done > 0 && <span className="text-xs text-green-600">{t('download.done', { n: counts.done })}</span>}
        {counts.errors > 0 && <span className="text-xs text-red-600">{t('download.errors', { n: counts.errors })}</span>}
        {collapsed ? <ChevronUp className="w-4 h-4 text-gray-500" /> : <ChevronDown className="w-4 h-4 text-gray-500" />}
      </button>
      {!collapsed && (
        <ul className="max-h-80 overflow-y-auto divide-y divide-gray-100">
          {list.map((entry) => (
            <Entry key={entry.instanceKey} entry={entry} actions={actions} />
          ))}
        </ul>
      )}
    </div>
  );
}
