import { AlertTriangle, StickyNote } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { formatSize } from '../../lib/format';
import { isSwitchOn } from '../../lib/storage';
import { CATEGORY_STYLE } from './categoryStyle';
import { EnableSwitch } from './EnableSwitch';
import { authorOf, displayName, missingDependencies, modCategory, noteOf, translatedName, type ModEntry } from './entries';
import type { ModEntryProps } from './entryProps';

export interface ModListRowProps extends ModEntryProps {
  multiSelected: boolean;
  onCheckToggle: (mod: ModEntry) => void;
}

export const ModListRow = memo(function ModListRow({
  mod,
  allMods,
  translations,
  notes,
  displaySettings,
  selected,
  multiSelected,
  onToggle,
  onClick,
  onCheckToggle,
}: ModListRowProps) {
  const { t } = useTranslation();
  const on = (name: string) => isSwitchOn(displaySettings, name);
  const missing = missingDependencies(mod, allMods);
  const showMissing = missing.length > 0 && !!mod.enabled;
  const note = noteOf(mod, notes);
  const cat = CATEGORY_STYLE[modCategory(mod, allMods)];
  const deps = Array.isArray(mod.dependencies) ? mod.dependencies : [];

  return (
    <div
      data-testid="mod-row"
      data-key={mod.instanceKey}
      onClick={() => onClick(mod)}
      className={`flex items-center gap-3 px-3 py-2 border-l-4 cursor-pointer ${
        selected ? 'border-blue-500 bg-blue-50' : 'border-transparent hover:bg-gray-50'
      } ${mod.enabled ? '' : 'opacity-50'}`}
    >
      <input
        type="checkbox"
        data-testid="row-check"
        checked={multiSelected}
        onClick={(e) => e.stopPropagation()}
        onChange={() => onCheckToggle(mod)}
        className="w-4 h-4 shrink-0"
      />
      <div className="flex-1 min-w-0">
        <div className="flex items-center gap-1 min-w-0" title={note ? t('modCard.noteTitle', { note }) : undefined}>
          {note && <StickyNote size={12} className="text-amber-500 shrink-0" />}
          <span data-testid="mod-title" className="text-sm font-medium text-gray-900 truncate">
            {displayName(mod, notes, translatedName(mod, translations))}
          </span>
          {showMissing && (
            <span className="inline-flex items-center gap-0.5 text-[11px] text-red-600 shrink-0">
              <AlertTriangle size={11} />
              {t('modCard.missingDepShort')}
            </span>
          )}
        </div>
        {(on('showAuthor') || on('showVersion')) && (
          <div data-testid="mod-meta" className="text-xs text-gray-500 truncate flex gap-2">
            {on('showAuthor') && <span>{authorOf(mod) ? mod.author : t('common.unknown')}</span>}
            {on('showVersion') && <span>v{mod.version ?? ''}</span>}
            {showMissing && <span className="text-red-600">{t('modCard.missing', { deps: missing.join(', ') })}</span>}
          </div>
        )}
      </div>
      {on('showTags') ? (
        <div data-testid="mod-tags" className="flex items-center gap-1 shrink-0">
          <span className={`px-1.5 py-0.5 rounded text-[10px] font-medium ${cat.tone}`}>{t(cat.short)}</span>
          {mod.has_dll && <span className="px-1.5 py-0.5 rounded text-[10px] font-medium bg-purple-100 text-purple-700">DLL</span>}
          {mod.has_pck && <span className="px-1.5 py-0.5 rounded text-[10px] font-medium bg-sky-100 text-sky-700">PCK</span>}
          {deps.length > 0 && (
            <span
              className={`px-1.5 py-0.5 rounded text-[10px] font-medium ${
                missing.length > 0 ? 'bg-red-100 text-red-700' : 'bg-orange-100 text-orange-700'
              }`}
            >
              {t('modCard.depsCountShort', { count: deps.length })}
            </span>
          )}
          {on('showSize') && <span className="text-xs text-gray-500 w-16 text-right">{formatSize(mod.size)}</span>}
        </div>
      ) : (
        on('showSize') && <span className="text-xs text-gray-500 w-16 text-right shrink-0">{formatSize(mod.size)}</span>
      )}
      <EnableSwitch enabled={!!mod.enabled} onToggle={() => onToggle(mod)} />
    </div>
  );
});
