import { AlertCircle, Link2, Loader2, Search, Wand2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { SearchHit } from '../../lib/records';

export interface NexusLinkFormProps {
  busy: boolean;
  manual: boolean;
  pasted: string;
  query: string;
  /** The last search's hits; null before the first search. */
  results: SearchHit[] | null;
  searching: boolean;
  /** A link file of the mod that could not be read, said above the ways to link it. */
  unreadableSidecar?: string;
  onOpenManual: () => void;
  onAutoMatch: () => void;
  onPastedChange: (text: string) => void;
  onBindPasted: () => void;
  onQueryChange: (text: string) => void;
  onSearch: () => void;
  onPick: (hit: SearchHit) => void;
  onCancel: () => void;
}

const button = 'inline-flex items-center justify-center gap-1.5 px-3 py-1.5 rounded-lg text-xs font-medium disabled:opacity-50';
const input = 'flex-1 min-w-0 border border-gray-300 rounded-lg px-2 py-1.5 text-xs bg-white';

/** The ways to link an unbound mod: automatic matching, a pasted link or id, or a pick from a name search. */
export function NexusLinkForm(p: NexusLinkFormProps) {
  const { t } = useTranslation();
  return (
    <section data-testid="nexus-panel" data-bound="false" className="rounded-xl border-2 border-dashed border-gray-200 p-3 space-y-3">
      <div className="flex items-center gap-2 text-sm font-semibold text-gray-700">
        <Link2 size={16} className="text-orange-500" />
        {t('nexus.panelTitle')}
      </div>
      {p.unreadableSidecar && (
        <div data-testid="nexus-sidecar-unreadable" className="flex items-start gap-1.5 text-xs text-amber-700">
          <AlertCircle size={14} className="shrink-0 mt-0.5" />
          <div className="min-w-0 space-y-1">
            <div>{t('nexus.sidecarUnreadable')}</div>
            <div data-testid="nexus-sidecar-file" className="font-mono break-all text-amber-800">
              {p.unreadableSidecar}
            </div>
          </div>
        </div>
      )}
      {!p.manual ? (
        <div className="flex gap-2">
          <button type="button" data-testid="nexus-manual" onClick={p.onOpenManual} className={`${button} flex-1 bg-gray-900 text-white hover:bg-gray-800`}>
            {t('nexus.manualBind')}
          </button>
          <button
            type="button"
            data-testid="nexus-auto"
            disabled={p.busy}
            onClick={p.onAutoMatch}
            className={`${button} flex-1 bg-orange-50 text-orange-700 hover:bg-orange-100`}
          >
            {p.busy ? <Loader2 size={14} className="animate-spin" /> : <Wand2 size={14} />}
            {t('nexus.autoMatch')}
          </button>
        </div>
      ) : (
        <div className="space-y-3">
          <div className="space-y-1">
            <div className="text-xs text-gray-500">{t('nexus.pasteHint')}</div>
            <div className="flex gap-2">
              <input
                data-testid="nexus-paste"
                className={input}
                value={p.pasted}
                placeholder={t('nexus.pastePlaceholder')}
                autoComplete="off"
                spellCheck={false}
                onChange={(e) => p.onPastedChange(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && !p.busy && p.pasted.trim()) p.onBindPasted();
                }}
              />
              <button
                type="button"
                data-testid="nexus-bind"
                disabled={p.busy || !p.pasted.trim()}
                onClick={p.onBindPasted}
                className={`${button} bg-gray-900 text-white hover:bg-gray-800`}
              >
                {t('nexus.bind')}
              </button>
            </div>
          </div>
          <div className="space-y-1">
            <div className="text-xs text-gray-500">{t('nexus.searchByName')}</div>
            <div className="flex gap-2">
              <input
                data-testid="nexus-query"
                className={input}
                value={p.query}
                spellCheck={false}
                onChange={(e) => p.onQueryChange(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && !p.searching) p.onSearch();
                }}
              />
              <button
                type="button"
                data-testid="nexus-search"
                disabled={p.searching}
                onClick={p.onSearch}
                className={`${button} bg-white border border-gray-300 text-gray-700 hover:bg-gray-50`}
              >
                {p.searching ? <Loader2 size={14} className="animate-spin" /> : <Search size={14} />}
                {t('common.search')}
              </button>
            </div>
          </div>
          {p.results !== null &&
            (p.results.length === 0 ? (
              <div data-testid="nexus-no-results" className="text-xs text-gray-400">
                {t('nexus.noResults')}
              </div>
            ) : (
              <ul className="space-y-1 max-h-64 overflow-y-auto">
                {p.results.map((hit) => (
                  <li key={hit.modId}>
                    <button
                      type="button"
                      data-testid="nexus-hit"
                      data-mod-id={hit.modId}
                      disabled={p.busy}
                      onClick={() => p.onPick(hit)}
                      className="w-full flex items-center gap-2 p-1.5 rounded-lg text-left hover:bg-orange-50 disabled:opacity-50"
                    >
                      {hit.imageUrl && (
                        <img
                          src={hit.imageUrl}
                          alt=""
                          className="w-10 h-10 rounded object-cover shrink-0 bg-gray-100"
                          onError={(e) => {
                            e.currentTarget.style.display = 'none';
                          }}
                        />
                      )}
                      <span className="min-w-0 flex-1">
                        <span className="block text-xs font-medium text-gray-800 truncate">{hit.name}</span>
                        <span className="block text-[11px] text-gray-500 truncate">
                          {hit.author ? `by ${hit.author} · ` : ''}#{hit.modId}
                        </span>
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            ))}
          <button type="button" data-testid="nexus-cancel" onClick={p.onCancel} className="text-xs text-gray-500 hover:text-gray-800">
            {t('common.cancel')}
          </button>
        </div>
      )}
    </section>
  );
}
