// The parts of the detail panel that only show what they are given and pass clicks on.

import {
  AlertTriangle,
  Box,
  Check,
  CheckCircle2,
  Cloud,
  Code,
  ExternalLink,
  FileText,
  FolderOpen,
  Image as ImageIcon,
  ToggleLeft,
  ToggleRight,
  Trash2,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatSize } from '../../lib/format';
import type { ModInfo } from '../../lib/records';
import { textOf } from '../../lib/values';
import { CATEGORY_STYLE } from './categoryStyle';
import { dependencyLines, dependentMods, fileKind } from './detail';
import { authorOf, missingDependencies, modCategory, type ModEntry } from './entries';

export function SectionLabel({ children }: { children: ReactNode }) {
  return <div className="text-xs font-medium text-gray-500 mb-1.5">{children}</div>;
}

/** The installed copies of a group, the one shown highlighted; a click on another switches to it. */
export function VersionSource({ mod, onSelectVersion }: { mod: ModEntry; onSelectVersion: (m: ModInfo, g: ModEntry) => void }) {
  const { t } = useTranslation();
  const members = mod._groupList ?? [];
  if (!mod._isGroup || members.length <= 1) return null;
  return (
    <div>
      <SectionLabel>{t('modDetail.sourceVersion')}</SectionLabel>
      <div className="flex flex-col gap-1">
        {members.map((m, i) => {
          const shown = m.instanceKey === mod.instanceKey;
          return (
            <button
              key={m.instanceKey ?? i}
              type="button"
              data-testid="detail-copy"
              data-shown={shown || undefined}
              onClick={() => {
                if (!shown) onSelectVersion(m, mod);
              }}
              className={`w-full flex items-center gap-2 px-2.5 py-1.5 rounded-lg border text-xs text-left ${
                shown ? 'border-blue-400 bg-blue-50 text-blue-700' : 'border-gray-200 bg-white text-gray-600 hover:bg-gray-50'
              }`}
            >
              {m.isWorkshop ? <Cloud size={13} className="shrink-0" /> : <FolderOpen size={13} className="shrink-0" />}
              <span className="flex-1">{t(m.isWorkshop ? 'modDetail.workshop' : 'modDetail.local')}</span>
              {m.enabled && <CheckCircle2 size={13} data-testid="detail-copy-enabled" className="text-emerald-500 shrink-0" />}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function StatusLine({ enabled, onToggle }: { enabled: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center justify-between">
      <span className="text-xs font-medium text-gray-500">{t('modDetail.status')}</span>
      <button type="button" data-testid="detail-status" onClick={onToggle} className="flex items-center gap-1.5 text-sm">
        {enabled ? (
          <>
            <ToggleRight size={26} className="text-emerald-500" />
            <span className="text-emerald-700">{t('common.enabled')}</span>
          </>
        ) : (
          <>
            <ToggleLeft size={26} className="text-gray-400" />
            <span className="text-gray-500">{t('common.disabled')}</span>
          </>
        )}
      </button>
    </div>
  );
}

export function CategoryLine({ mod, allMods }: { mod: ModInfo; allMods: readonly ModInfo[] }) {
  const { t } = useTranslation();
  const cat = CATEGORY_STYLE[modCategory(mod, allMods)];
  const Icon = cat.icon;
  const missing = mod.enabled && missingDependencies(mod, allMods).length > 0;
  return (
    <div className="flex flex-wrap gap-1.5">
      <span data-testid="detail-category" className={`inline-flex items-center gap-1 px-2 py-0.5 rounded text-xs font-medium ${cat.tone}`}>
        <Icon size={12} />
        {t(cat.label)}
      </span>
      {missing && (
        <span data-testid="detail-missing-deps" className="inline-flex items-center gap-1 px-2 py-0.5 rounded text-xs font-medium bg-red-100 text-red-700">
          <AlertTriangle size={12} />
          {t('modDetail.missingDeps')}
        </span>
      )}
    </div>
  );
}

export interface CoverSectionProps {
  mod: ModInfo;
  busy: boolean;
  onSet: () => void;
  onRemove: () => void;
}

export function CoverSection({ mod, busy, onSet, onRemove }: CoverSectionProps) {
  const { t } = useTranslation();
  const cover = textOf(mod.coverImage);
  const nexusPicture = cover ? '' : textOf(mod.nexus?.cache?.pictureUrl);
  const button = 'px-2 py-0.5 rounded-md text-xs border disabled:opacity-50';
  return (
    <div>
      <div className="flex items-center justify-between mb-1.5">
        <span className="text-xs font-medium text-gray-500">{t('modDetail.cover')}</span>
        <div className="flex gap-1">
          <button type="button" data-testid="detail-cover-set" disabled={busy} onClick={onSet} className={`${button} border-gray-200 text-gray-700 hover:bg-gray-50`}>
            {t(cover ? 'modDetail.changeCover' : 'modDetail.setCover')}
          </button>
          {cover && (
            <button type="button" data-testid="detail-cover-remove" disabled={busy} onClick={onRemove} className={`${button} border-red-200 text-red-600 hover:bg-red-50`}>
              {t('modDetail.removeCover')}
            </button>
          )}
        </div>
      </div>
      <div className="relative w-full rounded-lg overflow-hidden bg-gray-100" style={{ aspectRatio: '16 / 9' }}>
        {cover || nexusPicture ? (
          <img
            data-testid="detail-cover-preview"
            src={cover || nexusPicture}
            alt=""
            className={`absolute inset-0 w-full h-full object-cover ${cover ? '' : 'opacity-50'}`}
          />
        ) : (
          <div data-testid="detail-no-cover" className="absolute inset-0 flex flex-col items-center justify-center gap-1 text-gray-400">
            <ImageIcon size={24} />
            <span className="text-xs">{t('modDetail.noCover')}</span>
          </div>
        )}
      </div>
      {nexusPicture && (
        <p data-testid="detail-cover-hint" className="mt-1 text-[11px] text-gray-400">
          {t('modDetail.nexusThumbHint')}
        </p>
      )}
    </div>
  );
}

export function FactsList({ mod }: { mod: ModInfo }) {
  const { t } = useTranslation();
  const rows: [string, string][] = [
    ['ID', textOf(mod.id)],
    // an author of blanks is none, as in the list
    [t('modDetail.infoAuthor'), authorOf(mod) ? textOf(mod.author) : t('common.unknown')],
    [t('modDetail.infoVersion'), textOf(mod.version) || t('common.unknown')],
    [t('modDetail.infoSize'), formatSize(mod.size)],
    [t('modDetail.infoType'), t(mod.isFolder ? 'modDetail.typeFolder' : 'modDetail.typeFile')],
  ];
  return (
    <dl data-testid="detail-facts" className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
      {rows.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-gray-500">{label}</dt>
          <dd className="text-gray-800 break-all">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export function DependencyList({ mod, allMods, onSelectMod }: { mod: ModInfo; allMods: readonly ModInfo[]; onSelectMod: (m: ModInfo) => void }) {
  const { t } = useTranslation();
  const lines = dependencyLines(mod, allMods);
  if (lines.length === 0) return null;
  return (
    <div>
      <SectionLabel>{t('modDetail.deps')}</SectionLabel>
      <ul className="flex flex-col gap-1">
        {lines.map((d, i) => {
          const tone = d.missing ? 'bg-red-50 text-red-700' : 'bg-emerald-50 text-emerald-700';
          const body = (
            <>
              {d.missing ? <AlertTriangle size={13} className="shrink-0" /> : <Box size={13} className="shrink-0" />}
              <span className="flex-1 truncate">{d.label}</span>
              {d.missing && (
                <span className="shrink-0 text-[11px]">{t(d.target ? 'modDetail.depNotEnabled' : 'modDetail.depNotInstalled')}</span>
              )}
              {d.target && <ExternalLink size={12} className="shrink-0 opacity-70" />}
            </>
          );
          const target = d.target;
          return (
            <li key={`${d.id}-${i}`}>
              {target ? (
                <button
                  type="button"
                  data-testid="detail-dep"
                  data-missing={d.missing || undefined}
                  onClick={() => onSelectMod(target)}
                  className={`w-full flex items-center gap-1.5 px-2 py-1 rounded-md text-xs text-left hover:underline ${tone}`}
                >
                  {body}
                </button>
              ) : (
                <div data-testid="detail-dep" data-missing className={`flex items-center gap-1.5 px-2 py-1 rounded-md text-xs ${tone}`}>
                  {body}
                </div>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function DependentsBox({ mod, allMods }: { mod: ModInfo; allMods: readonly ModInfo[] }) {
  const { t } = useTranslation();
  const dependents = dependentMods(mod, allMods);
  if (dependents.length === 0) return null;
  return (
    <div data-testid="detail-dependents" className="rounded-lg border border-amber-200 bg-amber-50 px-3 py-2 text-xs text-amber-800">
      <div className="font-medium mb-1">{t('modDetail.dependents')}</div>
      <ul className="list-disc pl-4">
        {dependents.map((m, i) => (
          <li key={m.instanceKey ?? i}>{textOf(m.name)}</li>
        ))}
      </ul>
    </div>
  );
}

const FILE_ICONS = { code: Code, json: FileText, other: Box } as const;

export function FileList({ files }: { files: readonly string[] }) {
  const { t } = useTranslation();
  return (
    <div>
      <SectionLabel>{t('modDetail.files')}</SectionLabel>
      <ul data-testid="detail-files" className="flex flex-col gap-0.5 text-xs text-gray-700">
        {files.map((f, i) => {
          const kind = fileKind(f);
          const Icon = FILE_ICONS[kind];
          return (
            <li key={`${f}-${i}`} data-testid="detail-file" data-kind={kind} className="flex items-center gap-1.5 min-w-0">
              <Icon size={12} className="shrink-0 text-gray-400" />
              <span className="truncate font-mono">{f}</span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function DetailFooter({ mod, onToggle, onUninstall }: { mod: ModInfo; onToggle: () => void; onUninstall: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="shrink-0 p-3 border-t border-gray-100 flex flex-col gap-2">
      <button
        type="button"
        data-testid="detail-toggle"
        onClick={onToggle}
        className={`w-full py-2 rounded-lg text-sm font-medium ${
          mod.enabled ? 'bg-gray-100 text-gray-800 hover:bg-gray-200' : 'bg-gray-900 text-white hover:bg-gray-800'
        }`}
      >
        {t(mod.enabled ? 'modDetail.disableMod' : 'modDetail.enableMod')}
      </button>
      <button
        type="button"
        data-testid="detail-uninstall"
        onClick={onUninstall}
        className="w-full py-2 rounded-lg text-sm font-medium bg-red-50 text-red-600 hover:bg-red-100 flex items-center justify-center gap-1.5"
      >
        <Trash2 size={14} />
        {t(mod.isWorkshop ? 'modDetail.unsubscribe' : 'modDetail.uninstallMod')}
      </button>
    </div>
  );
}

/** The saved mark after a note was stored. */
export function SavedMark() {
  const { t } = useTranslation();
  return (
    <span className="inline-flex items-center gap-0.5">
      <Check size={12} />
      {t('common.saved')}
    </span>
  );
}
