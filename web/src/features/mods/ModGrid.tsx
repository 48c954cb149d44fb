import { useEffect, useState } from 'react';
import type { ModInfo } from '../../lib/records';
import type { ModEntry } from './entries';
import type { ModEntryProps } from './entryProps';
import { entryKey } from './listing';
import { ModCard } from './ModCard';

/**
 * Cards per block where the column count is not known: a multiple of every column count the grid takes (1 to 5),
 * so that each block but the last ends with a full row and the blocks line up as one grid.
 */
export const GRID_BLOCK = 60;

/** Rows per block once the column count is known: a block is then about a screen high. */
export const BLOCK_ROWS = 4;

const COLUMNS = 'grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5 gap-4';

// The window widths (Tailwind's screens) at which the grid above takes 2, 3, 4 and 5 columns.
const COLUMN_QUERIES = ['(min-width: 640px)', '(min-width: 1024px)', '(min-width: 1280px)', '(min-width: 1536px)'];

function columnCount(): number | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  return 1 + COLUMN_QUERIES.filter((q) => window.matchMedia(q).matches).length;
}

/** Cards per block: BLOCK_ROWS rows of the grid's columns at the window's width, followed as the width changes. */
export function useBlockSize(): number {
  const [columns, setColumns] = useState(columnCount);
  useEffect(() => {
    if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return;
    const lists = COLUMN_QUERIES.map((q) => window.matchMedia(q));
    const update = () => setColumns(columnCount());
    for (const l of lists) l.addEventListener('change', update);
    return () => {
      for (const l of lists) l.removeEventListener('change', update);
    };
  }, []);
  return columns === null ? GRID_BLOCK : columns * BLOCK_ROWS;
}

// A block reaches 16 px to the sides and 8 px up and down into the gaps (padding in place of margin), so that the
// selected card's shadow is not cut at its edge.
const BLOCK = '-mx-4 px-4 py-2';

// A block after the first, out of view, is neither laid out nor painted and keeps the height it last had: a scroll
// frame then works on the few blocks near the view, not on thousands of cards (one such block per card cost as
// much again, and a block of many screens' height nearly so). The first block is always laid out: until the view
// has decided which blocks it shows, a skipped block's cards have no box, so they could not be clicked at once.
const SKIPPED_OUT_OF_VIEW = '[content-visibility:auto] [contain-intrinsic-size:auto_4000px]';

export function blocksOf<T>(entries: readonly T[], size = GRID_BLOCK): T[][] {
  const blocks: T[][] = [];
  for (let i = 0; i < entries.length; i += size) blocks.push(entries.slice(i, i + size));
  return blocks;
}

export interface ModGridProps {
  /** The entries drawn so far, out of `total`. */
  drawn: readonly ModEntry[];
  total: number;
  entryProps: (m: ModEntry) => ModEntryProps;
  onSelectVersion: (member: ModInfo, group: ModEntry) => void;
}

export function ModGrid({ drawn, total, entryProps, onSelectVersion }: ModGridProps) {
  const blockSize = useBlockSize();
  return (
    <div data-testid="mod-grid" data-total={total} data-shown={drawn.length} className="-my-2">
      {blocksOf(drawn, blockSize).map((block, i) => (
        // keyed by place: the blocks split the drawn list at fixed counts
        <div key={i} data-testid="mod-grid-block" className={`${BLOCK} ${i > 0 ? SKIPPED_OUT_OF_VIEW : ''} ${COLUMNS}`}>
          {block.map((m) => (
            <ModCard key={entryKey(m)} {...entryProps(m)} onSelectVersion={onSelectVersion} />
          ))}
        </div>
      ))}
    </div>
  );
}
