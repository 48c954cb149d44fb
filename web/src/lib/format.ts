// Texts the pages show for numbers and times, and texts cut to a length.

import { currentLanguage } from '../i18n';

/** The text cut to `max` characters (Unicode scalar values) with an ellipsis in place of the rest. */
export function ellipsize(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? `${chars.slice(0, max - 1).join('')}…` : text;
}

export function formatSize(bytes: number | null | undefined): string {
  const n = typeof bytes === 'number' && Number.isFinite(bytes) ? bytes : 0;
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

/**
 * A moment the back end sends as an ISO 8601 UTC text, in the local time of day ("13:05"), with the date in front
 * when it is not today; the text itself when it names no moment.
 */
export function formatRetryTime(iso: string, now: Date = new Date()): string {
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return iso;
  const time: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };
  const sameDay = at.toDateString() === now.toDateString();
  const options: Intl.DateTimeFormatOptions = sameDay ? time : { ...time, month: 'short', day: 'numeric' };
  return new Intl.DateTimeFormat(currentLanguage(), options).format(at);
}
