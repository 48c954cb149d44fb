import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { localizeBackendText } from '../../lib/backendMessages';
import { countLevels, filterLines, PAGE_LINES, splitLines, type LogLevel } from './logLines';

/** A log to show when the page opens, or again while it is open: each request has a new `seq`. */
export interface LogRequest {
  file: string | null;
  seq: number;
}

/**
 * The Logs page's state: the newest logs, the chosen one's text, the filter, the search and the paging. With a
 * request naming a file, that file is chosen in place of the newest one.
 */
export function useLogs(request: LogRequest | null = null) {
  const { i18n } = useTranslation();
  const [files, setFiles] = useState<string[]>([]);
  const [chosen, setChosen] = useState('');
  const [text, setText] = useState('');
  const [level, setLevel] = useState<LogLevel>('all');
  const [search, setSearch] = useState('');
  const [loading, setLoading] = useState(false);
  const [shown, setShown] = useState(PAGE_LINES);
  // Only the answer to the latest read is shown: an earlier one that arrives late is dropped.
  const reading = useRef(0);

  const loadLatest = useCallback(async (wanted: string | null = null) => {
    const id = ++reading.current;
    setLoading(true);
    try {
      const latest = await window.api.getLatestLogs();
      if (id !== reading.current) return;
      if (wanted && wanted !== latest.files[0]) {
        setFiles(latest.files.includes(wanted) ? latest.files : [wanted, ...latest.files]);
        setChosen(wanted);
        setShown(PAGE_LINES);
        const content = await window.api.readLog(wanted);
        if (id === reading.current) setText(content);
        return;
      }
      setFiles(latest.files);
      setText(latest.content);
      if (latest.files.length > 0) setChosen(latest.files[0]);
      if (wanted) setShown(PAGE_LINES);
    } catch {
      // the reads do not fail; a broken bridge leaves the page as it was
    } finally {
      if (id === reading.current) setLoading(false);
    }
  }, []);

  const choose = useCallback(async (name: string) => {
    const id = ++reading.current;
    setChosen(name);
    setLoading(true);
    setShown(PAGE_LINES);
    try {
      const content = await window.api.readLog(name);
      if (id === reading.current) setText(content);
    } catch {
      // as above
    } finally {
      if (id === reading.current) setLoading(false);
    }
  }, []);

  // On mount, and again for each new request while the page is open (a request is read when its seq is new, not
  // when only its file changes).
  const wantedFile = useRef<string | null>(null);
  wantedFile.current = request?.file ?? null;
  const requestSeq = request?.seq ?? 0;
  useEffect(() => {
    void loadLatest(wantedFile.current);
  }, [loadLatest, requestSeq]);

  // A log cut to its end starts with the back end's note saying so, which follows the page's language.
  const lines = useMemo(() => {
    const all = splitLines(text);
    if (all.length > 0) all[0] = localizeBackendText(all[0]);
    return all;
  }, [text, i18n.language]);
  const counts = useMemo(() => countLevels(lines), [lines]);
  const filtered = useMemo(() => filterLines(lines, level, search), [lines, level, search]);

  return {
    files,
    chosen,
    level,
    setLevel,
    search,
    setSearch,
    loading,
    counts,
    filtered,
    shown: Math.min(shown, filtered.length),
    hidden: Math.max(0, filtered.length - shown),
    showMore: () => setShown((n) => n + PAGE_LINES),
    refresh: () => void loadLatest(),
    choose: (name: string) => void choose(name),
  };
}
