import { ArrowUpDown, Check } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SORT_KEYS, type SortKey } from './listing';

const SORT_LONG: Record<SortKey, string> = {
  name: 'app.sort.byName',
  depIssues: 'app.sort.byDepIssues',
  gameplay: 'app.sort.byGameplay',
  category: 'app.sort.byCategory',
  size: 'app.sort.bySize',
};

export interface SortMenuProps {
  sort: SortKey;
  onSort: (sort: SortKey) => void;
  open: boolean;
  setOpen: (open: boolean) => void;
}

/** The sort button and its menu; a choice closes the menu. */
export function SortMenu({ sort, onSort, open, setOpen }: SortMenuProps) {
  const { t } = useTranslation();
  return (
    <div className="relative">
      <button
        type="button"
        data-testid="sort-button"
        onClick={() => setOpen(!open)}
        className="inline-flex items-center gap-1 px-2.5 py-1.5 text-xs border border-gray-200 rounded-lg bg-white"
      >
        <ArrowUpDown size={12} />
        {t(`app.sort.${sort}`)}
      </button>
      {open && (
        <>
          <div className="fixed inset-0 z-20" onClick={() => setOpen(false)} />
          <div data-testid="sort-menu" className="absolute right-0 mt-1 w-44 z-30 bg-white rounded-lg shadow-xl border border-gray-200 py-1">
            {SORT_KEYS.map((k) => (
              <button
                type="button"
                key={k}
                data-testid={`sort-${k}`}
                onClick={() => {
                  onSort(k);
                  setOpen(false);
                }}
                className={`w-full flex items-center justify-between px-3 py-1.5 text-xs text-left ${
                  sort === k ? 'bg-gray-100 font-semibold text-gray-900' : 'text-gray-600 hover:bg-gray-50'
                }`}
              >
                {t(SORT_LONG[k])}
                {sort === k && <Check size={12} />}
              </button>
            ))}
          </div>
        </>
      )}
    </div>
  );
}
