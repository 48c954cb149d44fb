import { AlertTriangle, ArrowUpCircle, Blocks, Cloud, FolderOpen, RefreshCw, StickyNote } from 'lucide-react';
import { memo, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatSize } from '../../lib/format';
import type { ModInfo } from '../../lib/records';
import { isSwitchOn } from '../../lib/storage';
import { CATEGORY_STYLE } from './categoryStyle';
import { EnableSwitch } from './EnableSwitch';
import {
  displayName,
  missingDependencies,
  modCategory,
  noteOf,
  translatedDescription,
  translatedName,
  type ModEntry,
} from './entries';
import type { ModEntryProps } from './entryProps';
import { nextGroupMember } from './listing';

/** The Workshop details of an item, asked for once while its card shows it. */
function useWorkshopPreview(mod: ModInfo): string | null {
  const [preview, setPreview] = useState<string | null>(null);
  const workshopId = mod.isWorkshop && mod.workshopId ? mod.workshopId : null;
  useEffect(() => {
    setPreview(null);
    if (!workshopId) return;
    let live = true;
    window.api
      .fetchWorkshopDetails(workshopId)
      .then((d) => {
        if (live && d && typeof d.preview_url === 'string' && d.preview_url) setPreview(d.preview_url);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [mod.isWorkshop, workshopId]);
  return preview;
}

export interface ModCardProps extends ModEntryProps {
  onSelectVersion: (member: ModInfo, group: ModEntry) => void;
}

export const ModCard = memo(function ModCard({
  mod,
  allMods,
  translations,
  notes,
  displaySettings,
  selected,
  onToggle,
  onClick,
  onSelectVersion,
}: ModCardProps) {
  const { t } = useTranslation();
  const on = (name: string) => isSwitchOn(displaySettings, name);
  const workshopPreview = useWorkshopPreview(mod);
  const [brokenPicture, setBrokenPicture] = useState<string | null>(null);

  const category = modCategory(mod, allMods);
  const cat = CATEGORY_STYLE[category];
  const CatIcon = cat.icon;
  const missing = missingDependencies(mod, allMods);
  const note = noteOf(mod, notes);
  const title = displayName(mod, notes, translatedName(mod, translations));
  const deps = Array.isArray(mod.dependencies) ? mod.dependencies : [];
  const nexusPicture = on('showNexusThumbnail') ? mod.nexus?.cache?.pictureUrl : null;
  const picture = mod.coverImage || nexusPicture || workshopPreview || null;
  const showPicture = picture && picture !== brokenPicture;
  const group = mod._isGroup && (mod._groupList?.length ?? 0) > 1;

  const border = selected
    ? 'border-gray-900 shadow-lg'
    : missing.length > 0
      ? 'border-red-400'
      : 'border-gray-200 hover:border-gray-300';

  const sourceText = t(mod.isWorkshop ? 'modCard.workshop' : 'modCard.local');
  const sourceTone = mod.isWorkshop ? 'bg-blue-500/90 text-white' : 'bg-gray-700/80 text-white';

  return (
    <div
      data-testid="mod-card"
      data-key={mod.instanceKey}
      role="button"
      tabIndex={0}
      onClick={() => onClick(mod)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && e.target === e.currentTarget) onClick(mod);
      }}
      className={`bg-white rounded-xl border-2 overflow-hidden cursor-pointer transition-shadow flex flex-col ${border} ${
        mod.enabled ? '' : 'opacity-60'
      }`}
    >
      <div className="relative w-full bg-gradient-to-br from-gray-100 to-gray-200" style={{ aspectRatio: '16 / 9' }}>
        {showPicture ? (
          <img
            src={picture}
            alt=""
            className="absolute inset-0 w-full h-full object-cover"
            onError={() => setBrokenPicture(picture)}
          />
        ) : (
          <div className="absolute inset-0 flex items-center justify-center text-gray-300">
            <CatIcon size={48} />
          </div>
        )}
        <div className="absolute top-2 right-2 bg-white/90 rounded-full px-0.5">
          <EnableSwitch enabled={!!mod.enabled} onToggle={() => onToggle(mod)} />
        </div>
        <div className="absolute top-2 left-2 right-12 flex flex-wrap gap-1">
          <span data-testid="category-badge" className={`inline-flex items-center gap-1 px-1.5 py-0.5 rounded text-[11px] font-medium ${cat.tone}`}>
            <CatIcon size={11} />
            {t(cat.label)}
          </span>
          {group ? (
            <button
              type="button"
              data-testid="source-switch"
              title={t('modCard.switchVersion')}
              className={`inline-flex items-center gap-1 px-1.5 py-0.5 rounded text-[11px] font-medium ${sourceTone}`}
              onClick={(e) => {
                e.stopPropagation();
                const next = nextGroupMember(mod);
                if (next) onSelectVersion(next, mod);
              }}
            >
              {sourceText}
              <RefreshCw size={10} />
            </button>
          ) : (
            <span data-testid="source-badge" className={`inline-flex items-center gap-1 px-1.5 py-0.5 rounded text-[11px] font-medium ${sourceTone}`}>
              {mod.isWorkshop ? <Cloud size={11} /> : <FolderOpen size={11} />}
              {sourceText}
            </span>
          )}
          {on('showUpdateBadge') && mod.nexus?.updateAvailable === true && (
            <span
              data-testid="update-badge"
              title={t('modCard.newVersionTitle', { version: mod.nexus.cache?.version || '?' })}
              className="inline-flex items-center gap-1 px-1.5 py-0.5 rounded text-[11px] font-medium bg-emerald-500 text-white"
            >
              <ArrowUpCircle size={11} />
              {t('modCard.hasUpdate')}
            </span>
          )}
          {!mod.enabled && (
            <span className="px-1.5 py-0.5 rounded text-[11px] font-medium bg-gray-800/80 text-white">{t('common.disabled')}</span>
          )}
        </div>
        {on('showSize') && (
          <span data-testid="size-badge" className="absolute bottom-2 right-2 px-1.5 py-0.5 rounded text-[11px] bg-black/60 text-white">
            {formatSize(mod.size)}
          </span>
        )}
      </div>
      {missing.length > 0 && mod.enabled && (
        <div data-testid="missing-strip" className="flex items-center gap-1.5 px-3 py-1 bg-red-50 text-red-600 text-xs">
          <AlertTriangle size={12} className="shrink-0" />
          <span className="truncate">{t('modCard.missingDeps', { deps: missing.join(', ') })}</span>
        </div>
      )}
      <div className="p-3 flex flex-col gap-1 min-w-0">
        <div className="flex items-center gap-1 min-w-0" title={note ? t('modCard.noteTitle', { note }) : title}>
          {note && <StickyNote size={12} className="text-amber-500 shrink-0" />}
          <span data-testid="mod-title" className="font-semibold text-sm text-gray-900 truncate">
            {title}
          </span>
        </div>
        {(on('showAuthor') || on('showVersion')) && (
          <div data-testid="mod-meta" className="text-xs text-gray-500 truncate">
            {on('showAuthor') ? (mod.author ?? '') : ''}
            {on('showAuthor') && on('showVersion') ? ' · ' : ''}
            {on('showVersion') ? `v${mod.version ?? ''}` : ''}
          </div>
        )}
        {on('showDescription') && (
          <p data-testid="mod-desc" className="text-xs text-gray-600 line-clamp-2 break-words">
            {translatedDescription(mod, translations) || t('modCard.noDescription')}
          </p>
        )}
        {on('showTags') && (
          <div data-testid="mod-tags" className="flex flex-wrap gap-1 mt-1">
            {mod.has_dll && <span className="px-1.5 py-0.5 rounded text-[10px] font-medium bg-purple-100 text-purple-700">DLL</span>}
            {mod.has_pck && <span className="px-1.5 py-0.5 rounded text-[10px] font-medium bg-sky-100 text-sky-700">PCK</span>}
            {deps.length > 0 && (
              <span
                data-testid="deps-tag"
                className={`inline-flex items-center gap-1 px-1.5 py-0.5 rounded text-[10px] font-medium ${
                  missing.length > 0 ? 'bg-red-100 text-red-700' : 'bg-orange-100 text-orange-700'
                }`}
              >
                <Blocks size={10} />
                {t('modCard.depsCount', { count: deps.length })}
              </span>
            )}
          </div>
        )}
      </div>
    </div>
  );
});
