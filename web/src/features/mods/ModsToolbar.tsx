import { LayoutGrid, List, Search } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { AUTHOR_ALL, AUTHOR_UNKNOWN, STATUS_FILTERS } from './listing';
import type { ModsUi } from './modsUi';
import { SortMenu } from './SortMenu';

/** Search, the status and author filters, the sort menu and the view switch. */
export function ModsToolbar({ ui, setUi, authors }: { ui: ModsUi; setUi: (patch: Partial<ModsUi>) => void; authors: string[] }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap items-center gap-2">
      <div className="relative flex-1 min-w-[12rem]">
        <Search size={14} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-gray-400" />
        <input
          data-testid="search"
          value={ui.search}
          placeholder={t('app.searchPlaceholder')}
          onChange={(e) => setUi({ search: e.target.value })}
          className="w-full pl-8 pr-2 py-1.5 text-sm border border-gray-200 rounded-lg"
        />
      </div>
      <div className="flex rounded-lg border border-gray-200 overflow-hidden">
        {STATUS_FILTERS.map((f) => (
          <button
            type="button"
            key={f}
            data-testid={`filter-${f}`}
            aria-pressed={ui.status === f}
            onClick={() => setUi({ status: f })}
            className={`px-2.5 py-1.5 text-xs ${ui.status === f ? 'bg-gray-900 text-white' : 'bg-white text-gray-600 hover:bg-gray-50'}`}
          >
            {t(`app.filter.${f}`)}
          </button>
        ))}
      </div>
      <select
        data-testid="author-filter"
        title={t('app.authorFilter.label')}
        value={ui.author}
        onChange={(e) => setUi({ author: e.target.value })}
        className="px-2 py-1.5 text-xs border border-gray-200 rounded-lg bg-white max-w-[10rem]"
      >
        <option value={AUTHOR_ALL}>{t('app.authorFilter.all')}</option>
        <option value={AUTHOR_UNKNOWN}>{t('app.authorFilter.unknown')}</option>
        {authors.map((a) => (
          <option key={a} value={a}>
            {a}
          </option>
        ))}
      </select>
      <SortMenu
        sort={ui.sort}
        onSort={(sort) => setUi({ sort })}
        open={ui.sortMenuOpen}
        setOpen={(sortMenuOpen) => setUi({ sortMenuOpen })}
      />
      <div className="flex rounded-lg border border-gray-200 overflow-hidden">
        <button
          type="button"
          data-testid="view-grid"
          title={t('app.view.card')}
          aria-pressed={ui.view === 'grid'}
          onClick={() => setUi({ view: 'grid' })}
          className={`px-2 py-1.5 ${ui.view === 'grid' ? 'bg-gray-900 text-white' : 'bg-white text-gray-500'}`}
        >
          <LayoutGrid size={14} />
        </button>
        <button
          type="button"
          data-testid="view-list"
          title={t('app.view.list')}
          aria-pressed={ui.view === 'list'}
          onClick={() => setUi({ view: 'list' })}
          className={`px-2 py-1.5 ${ui.view === 'list' ? 'bg-gray-900 text-white' : 'bg-white text-gray-500'}`}
        >
          <List size={14} />
        </button>
      </div>
    </div>
  );
}
