import type { ModEntry } from './entries';
import type { ModEntryProps } from './entryProps';
import { entryKey } from './listing';
import { ModListRow } from './ModListRow';

export interface ModListProps {
  /** The entries drawn so far, out of `total`. */
  drawn: readonly ModEntry[];
  total: number;
  entryProps: (m: ModEntry) => ModEntryProps;
  /** The instance keys ticked for a batch action. */
  multi: ReadonlySet<string>;
  onCheckToggle: (mod: ModEntry) => void;
}

export function ModList({ drawn, total, entryProps, multi, onCheckToggle }: ModListProps) {
  return (
    <div
      data-testid="mod-list"
      data-total={total}
      data-shown={drawn.length}
      className="bg-white rounded-xl border border-gray-200 divide-y divide-gray-100 overflow-hidden"
    >
      {drawn.map((m) => (
        <ModListRow
          key={entryKey(m)}
          {...entryProps(m)}
          multiSelected={m.instanceKey !== undefined && multi.has(m.instanceKey)}
          onCheckToggle={onCheckToggle}
        />
      ))}
    </div>
  );
}
