import type { ModInfo } from '../../lib/records';
import type { ModEntry } from './entries';
import type { ModEntryProps } from './entryProps';
import { entryKey } from './listing';
import { ModCard } from './ModCard';

export interface ModGridProps {
  /** The entries drawn so far, out of `total`. */
  drawn: readonly ModEntry[];
  total: number;
  entryProps: (m: ModEntry) => ModEntryProps;
  onSelectVersion: (member: ModInfo, group: ModEntry) => void;
}

export function ModGrid({ drawn, total, entryProps, onSelectVersion }: ModGridProps) {
  return (
    <div
      data-testid="mod-grid"
      data-total={total}
      data-shown={drawn.length}
      className="grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5 gap-4"
    >
      {drawn.map((m) => (
        <ModCard key={entryKey(m)} {...entryProps(m)} onSelectVersion={onSelectVersion} />
      ))}
    </div>
  );
}
