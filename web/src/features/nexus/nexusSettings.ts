// The download limit box of the Nexus settings.

import type { NexusConfigInfo } from '../../lib/records';

export const DEFAULT_DOWNLOAD_LIMIT = 2;

/** The limit a typed text stands for: a finite number truncated and kept within 1..8, anything else 2. */
export function limitFromText(text: string): number {
  const n = Number(text);
  if (!Number.isFinite(n)) return DEFAULT_DOWNLOAD_LIMIT;
  return Math.min(8, Math.max(1, Math.trunc(n)));
}

/** The limit a settings reply shows: 2 when it has none. */
export function shownLimit(info: Partial<NexusConfigInfo> | null | undefined): number {
  const n = info?.maxConcurrentDownloads;
  return typeof n === 'number' && n > 0 ? n : DEFAULT_DOWNLOAD_LIMIT;
}
