import { AlertTriangle, Info, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { localizeBackendText as backendText } from '../../lib/backendMessages';
import type { CrashReport } from '../../lib/records';

/** A count in large coloured figures over its label. */
function Counter({ testId, value, label, tone }: { testId: string; value: number; label: string; tone: string }) {
  return (
    <div className={`rounded-lg py-3 text-center ${tone}`}>
      <div data-testid={testId} className="text-2xl font-bold">
        {value ?? 0}
      </div>
      <div className="text-xs text-gray-500">{label}</div>
    </div>
  );
}

function Section({ heading, children }: { heading: string; children: React.ReactNode }) {
  return (
    <section>
      <h4 className="text-xs font-semibold text-gray-500 mb-2">{heading}</h4>
      {children}
    </section>
  );
}

/**
 * What the analysis found in the log of the run that just ended. The reasons, details, samples and notices are the
 * back end's texts, in English on the English page.
 */
export function CrashDialog({
  report,
  onClose,
  onViewLog,
}: {
  report: CrashReport;
  onClose: () => void;
  /** Leads to the Logs page with the analysed log (its name as the report gives it, null when none). */
  onViewLog: (file: string | null) => void;
}) {
  const { t } = useTranslation();
  const issues = report.issues ?? [];
  const involved = report.involvedMods ?? [];
  const notices = report.notices ?? [];
  return (
    <div data-testid="crash-backdrop" className="fixed inset-0 z-[45] flex items-center justify-center bg-black/50" onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="crash-title"
        data-testid="crash-dialog"
        className="bg-white rounded-xl shadow-2xl flex flex-col overflow-hidden"
        style={{ width: 480, maxHeight: '80vh' }}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center gap-3 px-5 py-4 border-b border-gray-100">
          <div className="w-10 h-10 rounded-full bg-amber-100 text-amber-600 flex items-center justify-center shrink-0">
            <AlertTriangle size={20} />
          </div>
          <div className="flex-1 min-w-0">
            <h3 id="crash-title" className="font-bold text-gray-900">
              {t('app.crashTitle')}
            </h3>
            <div data-testid="crash-log-file" className="text-xs text-gray-400 truncate">
              {report.logFile ?? ''}
            </div>
          </div>
          <button
            type="button"
            data-testid="crash-x"
            aria-label={t('common.close')}
            className="p-1.5 rounded-lg text-gray-400 hover:text-gray-700 hover:bg-gray-100"
            onClick={onClose}
          >
            <X size={18} />
          </button>
        </div>

        <div className="flex-1 min-h-0 overflow-y-auto px-5 py-4 space-y-4">
          <div className="grid grid-cols-2 gap-3">
            <Counter testId="crash-errors" value={report.errorCount} label={t('app.errorsLabel')} tone="bg-red-50 text-red-600" />
            <Counter
              testId="crash-warnings"
              value={report.warnCount}
              label={t('app.warningsLabel')}
              tone="bg-amber-50 text-amber-600"
            />
          </div>

          {issues.length > 0 ? (
            <Section heading={t('app.issuesDetected')}>
              <div className="space-y-2">
                {issues.map((issue, i) => (
                  <div key={i} data-testid="crash-issue" className="rounded-lg bg-gray-50 border border-gray-100 p-3">
                    <div className="flex items-center gap-1.5">
                      <AlertTriangle size={14} className="text-amber-500 shrink-0" />
                      <span className="text-sm font-bold text-gray-900">{backendText(issue.reason)}</span>
                    </div>
                    <div className="mt-1 text-xs text-gray-600 break-words">{backendText(issue.detail)}</div>
                    {(issue.mods ?? []).length > 0 && (
                      <div className="mt-2 flex flex-wrap gap-1">
                        {issue.mods.map((mod, j) => (
                          <span
                            key={j}
                            data-testid="crash-issue-mod"
                            title={mod}
                            className="max-w-full truncate px-1.5 py-0.5 rounded bg-amber-100 text-amber-700 text-[11px]"
                          >
                            {mod}
                          </span>
                        ))}
                      </div>
                    )}
                  </div>
                ))}
              </div>
            </Section>
          ) : (
            <div data-testid="crash-no-cause" className="flex gap-2 rounded-lg bg-gray-50 border border-gray-100 p-3">
              <Info size={16} className="text-gray-400 shrink-0 mt-0.5" />
              <div>
                <div className="text-sm font-medium text-gray-800">{t('app.noCrashCause')}</div>
                <div className="mt-0.5 text-xs text-gray-500">{t('app.noCrashHint')}</div>
              </div>
            </div>
          )}

          {involved.length > 0 && (
            <Section heading={t('app.involvedMods')}>
              <div className="space-y-1.5">
                {involved.map((mod, i) => (
                  <div key={i} data-testid="crash-involved" className="flex items-center gap-2 min-w-0">
                    <span className="min-w-[1.5rem] h-6 px-1 rounded bg-red-100 text-red-600 text-xs font-bold flex items-center justify-center shrink-0">
                      {mod.errorCount}
                    </span>
                    {/* a long name is cut before it takes the sample's room */}
                    <span className="text-sm font-bold text-gray-900 truncate max-w-[45%]" title={mod.name}>
                      {mod.name}
                    </span>
                    <span data-testid="crash-sample" className="flex-1 min-w-0 text-xs text-gray-500 truncate" title={backendText(mod.sample)}>
                      {backendText(mod.sample)}
                    </span>
                  </div>
                ))}
              </div>
            </Section>
          )}

          {notices.length > 0 && (
            <Section heading={t('app.harmlessHints')}>
              <div data-testid="crash-notices" className="rounded-lg bg-blue-50 border border-blue-100 p-3 space-y-1 text-xs text-blue-800">
                {notices.map((notice, i) => (
                  <div key={i} className="break-words">
                    {backendText(notice)}
                  </div>
                ))}
              </div>
            </Section>
          )}
        </div>

        <div className="flex gap-3 px-5 py-4 border-t border-gray-100">
          <button
            type="button"
            data-testid="crash-view-log"
            className="flex-1 py-2 rounded-lg bg-gray-900 text-white text-sm font-medium hover:bg-gray-800"
            onClick={() => {
              onClose();
              onViewLog(report.logFile ?? null);
            }}
          >
            {t('app.viewFullLog')}
          </button>
          <button
            type="button"
            data-testid="crash-close"
            className="flex-1 py-2 rounded-lg bg-gray-100 text-gray-700 text-sm font-medium hover:bg-gray-200"
            onClick={onClose}
          >
            {t('common.close')}
          </button>
        </div>
      </div>
    </div>
  );
}
