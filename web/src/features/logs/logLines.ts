// The Logs page's pure part: lines of a log text, the level filter with the search, and the counts.

export type LogLevel = 'all' | 'warn' | 'error';

/** Lines shown at first, and added by each click on "load more". */
export const PAGE_LINES = 2000;

/** The text split at line feeds; an empty text has no lines. */
export function splitLines(text: string): string[] {
  return text === '' ? [] : text.split('\n');
}

function levelKeeps(line: string, level: LogLevel): boolean {
  if (level === 'error') return line.includes('[ERROR]');
  if (level === 'warn') return line.includes('[WARN]') || line.includes('[ERROR]');
  return true;
}

/** The lines of the level that hold the search text, letter case ignored. */
export function filterLines(lines: string[], level: LogLevel, search: string): string[] {
  const needle = search.toLowerCase();
  if (level === 'all' && needle === '') return lines;
  return lines.filter((line) => levelKeeps(line, level) && (needle === '' || line.toLowerCase().includes(needle)));
}

/** Lines holding "[ERROR]" and lines holding "[WARN]", over the whole text. */
export function countLevels(lines: string[]): { errors: number; warns: number } {
  let errors = 0;
  let warns = 0;
  for (const line of lines) {
    if (line.includes('[ERROR]')) errors++;
    if (line.includes('[WARN]')) warns++;
  }
  return { errors, warns };
}

export type LineTone = 'error' | 'warn' | 'info' | 'plain';

export function lineTone(line: string): LineTone {
  if (line.includes('[ERROR]')) return 'error';
  if (line.includes('[WARN]')) return 'warn';
  if (line.includes('[INFO]')) return 'info';
  return 'plain';
}
