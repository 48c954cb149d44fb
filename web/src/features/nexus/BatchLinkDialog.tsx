import { Loader2, Wand2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { localizeError } from '../../lib/errors';
import { pause } from '../../lib/timing';
import { AUTO_BIND_PAUSE_MS } from './autoBind';
import { candidateLabel, rowAfterMatch, rowsFromScan, toCommit, type BatchCandidate, type BatchRow } from './batchRows';
import { BatchStatusChip } from './BatchStatusChip';

export interface BatchLinkDialogProps {
  open: boolean;
  onClose: () => void;
  /** Runs after bindings were written. */
  onCompleted: () => void;
}

/** The candidate a row is bound or matched to. */
const chosen = (row: BatchRow) => row.candidates.find((c) => c.modId === row.selectedModId);

const button = 'inline-flex items-center gap-1.5 px-4 py-2 rounded-lg text-sm font-medium disabled:opacity-50';

/**
 * Links every unbound mod in one go: an automatic match per mod, one at a time, then the chosen bindings are
 * written. Each opening reads the mods afresh.
 */
export function BatchLinkDialog({ open, onClose, onCompleted }: BatchLinkDialogProps) {
  const { t } = useTranslation();
  const [rows, setRowsState] = useState<BatchRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [running, setRunning] = useState(false);
  const [committed, setCommitted] = useState(0);
  const rowsRef = useRef<BatchRow[]>([]);
  const runningRef = useRef(false);
  // one number per opening: work of an earlier opening stops touching the rows
  const session = useRef(0);
  const latestCompleted = useRef(onCompleted);
  latestCompleted.current = onCompleted;

  const setRows = (next: BatchRow[]) => {
    rowsRef.current = next;
    setRowsState(next);
  };
  const updateRow = (index: number, change: (row: BatchRow) => BatchRow) => {
    const next = rowsRef.current.slice();
    next[index] = change(next[index]);
    setRows(next);
  };

  useEffect(() => {
    if (!open) return;
    const mine = ++session.current;
    setLoading(true);
    setRows([]);
    setCommitted(0);
    window.api
      .scanMods()
      .then((list) => {
        if (session.current === mine) setRows(rowsFromScan(list));
      })
      .catch(() => {})
      .finally(() => {
        if (session.current === mine) setLoading(false);
      });
    return () => {
      session.current += 1;
    };
  }, [open]);

  const startScan = async () => {
    if (runningRef.current) return;
    const mine = session.current;
    runningRef.current = true;
    setRunning(true);
    try {
      const count = rowsRef.current.length;
      for (let i = 0; i < count && session.current === mine; i++) {
        const row = rowsRef.current[i];
        if (row.status === 'bound') continue;
        updateRow(i, (r) => ({ ...r, status: 'scanning', error: null }));
        let change: (r: BatchRow) => BatchRow;
        try {
          const reply = await window.api.nexusAutoBind(row.mod.instanceKey ?? '');
          change = (r) => rowAfterMatch(r, reply);
        } catch (e) {
          change = (r) => ({ ...r, status: 'error', candidates: [], selectedModId: null, error: localizeError(e) });
        }
        if (session.current !== mine) break;
        updateRow(i, change);
        await pause(AUTO_BIND_PAUSE_MS);
      }
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  };

  const commit = async () => {
    if (runningRef.current) return;
    const mine = session.current;
    runningRef.current = true;
    setRunning(true);
    let count = 0;
    try {
      const rowsNow = rowsRef.current;
      for (let i = 0; i < rowsNow.length; i++) {
        const row = rowsNow[i];
        if (!toCommit(row)) continue;
        try {
          await window.api.nexusBindMod(row.mod.instanceKey ?? '', row.selectedModId as number, null);
          count += 1;
          if (session.current === mine) updateRow(i, (r) => ({ ...r, status: 'bound' }));
        } catch {
          // not counted; the row keeps its state
        }
      }
    } finally {
      if (session.current === mine) setCommitted(count);
      runningRef.current = false;
      setRunning(false);
    }
    latestCompleted.current();
  };

  if (!open) return null;
  const canCommit = rows.some(toCommit);
  // drawn over the whole window, not inside the page that opened it
  return createPortal(
    <div data-testid="batch-dialog" className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
      <div role="dialog" aria-modal="true" className="bg-white rounded-xl shadow-2xl flex flex-col max-h-[85vh]" style={{ width: 640 }}>
        <div className="flex items-center gap-2 px-5 py-4 border-b border-gray-100">
          <Wand2 size={18} className="text-orange-500" />
          <h3 className="flex-1 font-bold text-gray-900">{t('batchBind.title')}</h3>
          <button type="button" data-testid="batch-close-icon" title={t('common.close')} onClick={onClose} className="p-1 text-gray-400 hover:text-gray-700">
            <X size={18} />
          </button>
        </div>
        <div data-testid="batch-summary" className="px-5 py-3 text-sm text-gray-600">
          {loading ? t('batchBind.loading') : t('batchBind.summary', { count: rows.length })}
        </div>
        <div className="flex-1 overflow-y-auto px-5 min-h-0">
          {!loading && rows.length === 0 ? (
            <div data-testid="batch-all-bound" className="py-8 text-center text-sm text-gray-500">
              {t('batchBind.allBound')}
            </div>
          ) : (
            <ul className="divide-y divide-gray-100">
              {rows.map((row, i) => (
                <li key={row.mod.instanceKey ?? i} data-testid="batch-row" data-key={row.mod.instanceKey} className="py-2">
                  <div className="flex items-center gap-3">
                    <span className="flex-1 min-w-0 truncate text-sm text-gray-800">{row.mod.name || row.mod.folderName}</span>
                    <BatchStatusChip status={row.status} />
                  </div>
                  {(row.status === 'matched' || row.status === 'bound') && chosen(row) && (
                    <div data-testid="batch-match" className="mt-1 text-xs text-emerald-700 truncate">
                      {candidateLabel(chosen(row) as BatchCandidate)}
                    </div>
                  )}
                  {row.status === 'candidates' && (
                    <select
                      data-testid="batch-select"
                      value={row.selectedModId === null ? '' : String(row.selectedModId)}
                      onChange={(e) => {
                        const v = e.target.value;
                        updateRow(i, (r) => ({ ...r, selectedModId: v === '' ? null : Number(v) }));
                      }}
                      className="mt-1 w-full border border-gray-300 rounded-lg px-2 py-1 text-xs bg-white"
                    >
                      <option value="">{t('batchBind.skip')}</option>
                      {row.candidates.map((c) => (
                        <option key={c.modId} value={String(c.modId)}>
                          {candidateLabel(c)}
                        </option>
                      ))}
                    </select>
                  )}
                  {row.error && (
                    <div data-testid="batch-error" className="mt-1 text-xs text-red-600 break-words">
                      {row.error}
                    </div>
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="flex items-center gap-2 px-5 py-4 border-t border-gray-100">
          <span data-testid="batch-committed" className="flex-1 text-sm text-emerald-600">
            {committed > 0 ? t('batchBind.committed', { count: committed }) : ''}
          </span>
          <button type="button" data-testid="batch-close" onClick={onClose} className={`${button} bg-gray-100 text-gray-700 hover:bg-gray-200`}>
            {t('common.close')}
          </button>
          <button
            type="button"
            data-testid="batch-scan"
            disabled={running || loading || rows.length === 0}
            onClick={() => void startScan()}
            className={`${button} bg-orange-500 text-white hover:bg-orange-600`}
          >
            {running && <Loader2 size={14} className="animate-spin" />}
            {t('batchBind.startScan')}
          </button>
          <button
            type="button"
            data-testid="batch-commit"
            disabled={running || !canCommit}
            onClick={() => void commit()}
            className={`${button} bg-gray-900 text-white hover:bg-gray-800`}
          >
            {t('batchBind.commit')}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
