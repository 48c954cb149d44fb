import { FolderOpen, RefreshCw, Search } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { lineTone, type LineTone, type LogLevel } from './logLines';
import { useLogs, type LogRequest } from './useLogs';

const TONE: Record<LineTone, string> = {
  error: 'text-red-700 bg-red-50',
  warn: 'text-amber-700 bg-amber-50',
  info: 'text-gray-600',
  plain: 'text-gray-400',
};

const LEVELS: ReadonlyArray<readonly [LogLevel, string]> = [
  ['all', 'log.filter.all'],
  ['warn', 'log.filter.warn'],
  ['error', 'log.filter.error'],
];

/** The first `count` lines, numbered by their place in the list. */
const LogLines = memo(function LogLines({ lines, count }: { lines: string[]; count: number }) {
  const rows = new Array<JSX.Element>(count);
  for (let i = 0; i < count; i++) {
    const line = lines[i];
    rows[i] = (
      <div key={i} className={`whitespace-pre-wrap break-all px-3 ${TONE[lineTone(line)]}`}>
        <span className="select-none text-gray-400 mr-3">{String(i + 1).padStart(3, ' ')}</span>
        {line}
      </div>
    );
  }
  return <>{rows}</>;
});

/** The Logs page: the newest game logs, one shown at a time with its counts, a level filter and a search. */
export function LogsPage({ request = null }: { request?: LogRequest | null }) {
  const { t } = useTranslation();
  const logs = useLogs(request);
  const { errors, warns } = logs.counts;
  return (
    <div className="h-full flex flex-col p-6 gap-4" data-testid="logs-page">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-xl font-bold text-gray-900">{t('log.title')}</h1>
          <p data-testid="log-counts" className="text-sm text-gray-500">
            {errors > 0 && <span className="text-red-600">{t('log.errorsCount', { n: errors })}</span>}
            {errors > 0 && warns > 0 && ' · '}
            {warns > 0 && <span className="text-amber-600">{t('log.warnsCount', { n: warns })}</span>}
            {errors === 0 && warns === 0 && t('log.noIssues')}
          </p>
        </div>
        <div className="flex items-center gap-2">
          <button
            type="button"
            data-testid="btn-logs-refresh"
            onClick={logs.refresh}
            className="inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium border bg-white text-gray-700 border-gray-200 hover:bg-gray-50"
          >
            <RefreshCw size={14} className={logs.loading ? 'animate-spin' : ''} />
            {t('log.refresh')}
          </button>
          <button
            type="button"
            data-testid="btn-logs-folder"
            onClick={() => void window.api.openLogsDir().catch(() => {})}
            className="inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium border bg-white text-gray-700 border-gray-200 hover:bg-gray-50"
          >
            <FolderOpen size={14} />
            {t('log.openFolder')}
          </button>
        </div>
      </header>

      <div className="flex items-center gap-3">
        <select
          data-testid="log-file"
          value={logs.chosen}
          onChange={(e) => logs.choose(e.target.value)}
          className="min-w-0 max-w-xs rounded-lg border border-gray-200 bg-white px-2 py-1.5 text-sm text-gray-700"
        >
          {logs.files.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
        <div className="flex rounded-lg bg-gray-100 p-0.5" role="group">
          {LEVELS.map(([level, key]) => (
            <button
              key={level}
              type="button"
              data-testid={`log-level-${level}`}
              aria-pressed={logs.level === level}
              onClick={() => logs.setLevel(level)}
              className={`px-3 py-1 rounded-md text-sm font-medium transition-colors ${
                logs.level === level ? 'bg-white text-gray-900 shadow-sm' : 'text-gray-500 hover:text-gray-700'
              }`}
            >
              {t(key)}
            </button>
          ))}
        </div>
        <div className="relative flex-1 min-w-0">
          <Search size={14} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-gray-400" />
          <input
            type="text"
            data-testid="log-search"
            value={logs.search}
            onChange={(e) => logs.setSearch(e.target.value)}
            placeholder={t('log.searchPlaceholder')}
            className="w-full rounded-lg border border-gray-200 bg-white pl-8 pr-3 py-1.5 text-sm"
          />
        </div>
      </div>

      <div data-testid="log-lines" className="flex-1 min-h-0 overflow-auto rounded-xl border border-gray-200 bg-white py-2 font-mono [font-variant-ligatures:none] text-xs leading-5">
        {logs.filtered.length === 0 ? (
          <p data-testid="log-empty" className="px-3 py-6 text-center font-sans text-sm text-gray-400">
            {t('log.empty')}
          </p>
        ) : (
          <LogLines lines={logs.filtered} count={logs.shown} />
        )}
        {logs.hidden > 0 && (
          <button
            type="button"
            data-testid="log-load-more"
            onClick={logs.showMore}
            className="mx-3 mt-2 w-[calc(100%-1.5rem)] rounded-lg border border-dashed border-gray-300 py-2 font-sans text-sm text-gray-500 hover:bg-gray-50"
          >
            {t('log.loadMore', { n: logs.hidden })}
          </button>
        )}
      </div>
    </div>
  );
}
