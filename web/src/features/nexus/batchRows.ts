// The rows of the batch link dialog: one per unbound mod, and what an automatic match makes of a row.

import type { AutoBindResult, ModInfo } from '../../lib/records';

export type BatchStatus = 'pending' | 'scanning' | 'matched' | 'candidates' | 'none' | 'error' | 'bound';

export interface BatchCandidate {
  modId: number;
  name: string;
  author?: string | null;
  imageUrl?: string | null;
}

export interface BatchRow {
  mod: ModInfo;
  status: BatchStatus;
  candidates: BatchCandidate[];
  selectedModId: number | null;
  error: string | null;
}

/** A pending row for every mod of a scan that has no binding, in scan order. */
export function rowsFromScan(list: unknown): BatchRow[] {
  const mods = Array.isArray(list) ? (list as ModInfo[]) : [];
  return mods
    .filter((m) => m && !m.nexus)
    .map((mod) => ({ mod, status: 'pending', candidates: [], selectedModId: null, error: null }));
}

/** A row after its automatic match answered. A match by digest is already written by the back end. */
export function rowAfterMatch(row: BatchRow, r: AutoBindResult | null | undefined): BatchRow {
  if (r?.ok && typeof r.matchedModId === 'number') {
    const cache = r.binding?.cache;
    return {
      ...row,
      status: 'matched',
      selectedModId: r.matchedModId,
      candidates: [{ modId: r.matchedModId, name: cache?.name || row.mod.name || '', imageUrl: cache?.pictureUrl ?? null }],
      error: null,
    };
  }
  if (Array.isArray(r?.candidates) && r.candidates.length > 0) {
    const candidates = r.candidates.map((c) => ({ modId: c.modId, name: c.name, author: c.author, imageUrl: c.imageUrl }));
    return { ...row, status: 'candidates', candidates, selectedModId: candidates[0].modId, error: null };
  }
  return { ...row, status: 'none', candidates: [], selectedModId: null, error: null };
}

/** Rows the commit writes: a match or a chosen candidate. */
export function toCommit(row: BatchRow): boolean {
  return (row.status === 'matched' || row.status === 'candidates') && row.selectedModId !== null;
}

/** The text of a candidate in the drop-down. */
export function candidateLabel(c: BatchCandidate): string {
  return `#${c.modId} · ${c.name}${c.author ? ` (${c.author})` : ''}`;
}
