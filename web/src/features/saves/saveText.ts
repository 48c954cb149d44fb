// Texts of the Saves page for times and durations.
import type { TFunction } from 'i18next';

/**
 * A date-time as the Saves page shows it: two-digit month, day, hour and minute in the local time zone, in the
 * given language. Nothing gives "—"; a value that is no date gives "".
 */
export function formatDateTime(value: string | Date | null | undefined, language: string): string {
  if (value === null || value === undefined || value === '') return '—';
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString(language || 'en-US', { month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' });
}

/** A playtime in seconds as hours and minutes, or minutes under an hour. */
export function playtimeText(seconds: number | null | undefined, t: TFunction): string {
  const s = typeof seconds === 'number' && Number.isFinite(seconds) ? seconds : 0;
  if (s <= 0) return t('save.playtimeZero');
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h >= 1 ? t('save.playtimeHM', { h, m }) : t('save.playtimeMinutes', { n: m });
}
