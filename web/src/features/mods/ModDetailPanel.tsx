import { FolderSearch, Languages, Package, StickyNote, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ModInfo } from '../../lib/records';
import type { NoteMap } from '../../lib/types';
import { textOf } from '../../lib/values';
import { NexusPanel } from '../nexus/NexusPanel';
import { clipChars, modLocation, notesWithDraft, savedTranslation } from './detail';
import { coverTarget, needsTranslation, runCoverCall, translateModTexts, type TranslationState } from './detailActions';
import {
  CategoryLine,
  CoverSection,
  DependencyList,
  DependentsBox,
  DetailFooter,
  FactsList,
  FileList,
  SavedMark,
  SectionLabel,
  StatusLine,
  VersionSource,
} from './DetailSections';
import { displayName, noteOf, type ModEntry } from './entries';

export interface ModDetailPanelProps {
  /** The entry shown: for a group of copies, the group entry. */
  mod: ModEntry;
  allMods: ModInfo[];
  notes: NoteMap;
  setNotes: (notes: NoteMap) => void;
  onClose: () => void;
  onToggle: (mod: ModEntry) => void;
  onUninstall: (mod: ModEntry) => void;
  onSelectMod: (mod: ModInfo) => void;
  onSelectVersion: (member: ModInfo, group: ModEntry) => void;
  onTranslationSaved: () => void;
  onModRefresh: () => void;
  /** Shows an error toast with the text as given. */
  onError: (message: string) => void;
}

const SAVED_MARK_MS = 1500;
const NO_TRANSLATION: TranslationState = { name: null, desc: null, running: false, error: null };

/** Which mod the panel shows: a new id or installed copy starts its note and translation afresh. */
const identityOf = (mod: ModInfo) => `${textOf(mod.id)}\u0000${textOf(mod.instanceKey)}`;

/** The column at the right of the Mods page with everything about the selected mod. */
export function ModDetailPanel(p: ModDetailPanelProps) {
  const { t, i18n } = useTranslation();
  const { mod, notes } = p;
  const language = i18n.language;
  const identity = identityOf(mod);

  const [tr, setTr] = useState<TranslationState>(NO_TRANSLATION);
  const [draft, setDraft] = useState(() => noteOf(mod, notes));
  const [saved, setSaved] = useState(false);
  const [coverBusy, setCoverBusy] = useState(false);
  // A count of the mods shown so far and one of the writes to the translation state: a reply meant for a mod shown
  // before (even one shown again since) changes nothing, nor does a read of translations.json older than a write.
  const showing = useRef(0);
  const writes = useRef(0);
  const coverRunning = useRef(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => {
    const token = ++showing.current;
    const startedAt = ++writes.current;
    setTr(NO_TRANSLATION);
    setDraft(noteOf(mod, notes));
    setSaved(false);
    clearTimeout(savedTimer.current);
    const id = textOf(mod.id);
    window.api
      .loadTranslations()
      .then((map) => {
        if (showing.current !== token || writes.current !== startedAt) return;
        const s = savedTranslation(map, id);
        setTr((cur) => ({ ...cur, name: s.name, desc: s.desc }));
      })
      .catch(() => {});
    // Only a change of the mod shown starts afresh; the note map and the entry's other fields may change freely.
  }, [identity]);

  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const saveNote = useCallback(() => {
    p.setNotes(notesWithDraft(notes, mod, draft));
    setSaved(true);
    clearTimeout(savedTimer.current);
    savedTimer.current = setTimeout(() => setSaved(false), SAVED_MARK_MS);
  }, [p, notes, mod, draft]);

  const translate = () => {
    const started = showing.current;
    void translateModTexts({
      api: window.api,
      mod,
      language,
      before: { name: tr.name, desc: tr.desc },
      update: (patch) => {
        if (showing.current !== started) return;
        writes.current++;
        setTr((cur) => ({ ...cur, ...patch }));
      },
      onSaved: p.onTranslationSaved,
      onSaveFailed: p.onError,
    });
  };

  const coverCall = (call: () => Promise<Awaited<ReturnType<typeof window.api.setModCover>>>, quiet?: (e: string) => boolean) => {
    if (coverRunning.current) return;
    coverRunning.current = true;
    setCoverBusy(true);
    void runCoverCall(call, { onModRefresh: p.onModRefresh, onError: p.onError }, quiet).finally(() => {
      coverRunning.current = false;
      setCoverBusy(false);
    });
  };
  const setCover = () => coverCall(() => window.api.setModCover(coverTarget(mod)), (e) => e === 'Cancelled');
  const removeCover = () => coverCall(() => window.api.clearModCover(coverTarget(mod)));

  const openLocation = () => {
    const path = modLocation(mod);
    if (path) window.api.openPath(path).catch(() => {});
  };

  const note = noteOf(mod, notes);
  const name = textOf(mod.name);
  const title = displayName(mod, notes, tr.name || name);
  const description = textOf(mod.description);
  const offerTranslation = needsTranslation(description, language) || needsTranslation(name, language);
  const translateLabel = tr.running ? 'modDetail.translating' : tr.desc ? 'modDetail.retranslate' : 'modDetail.translate';
  const files = Array.isArray(mod.files) ? mod.files.filter((f): f is string => typeof f === 'string') : [];

  return (
    <aside data-testid="detail-panel" className="w-80 shrink-0 border-l border-gray-200 bg-white flex flex-col min-h-0">
      {/* A name of any length keeps to a few lines (the whole of it in the tooltip), so the switch and the footer's
          buttons stay in the window. */}
      <div className="shrink-0 flex items-start gap-2 px-4 py-3 border-b border-gray-100">
        <div className="flex-1 min-w-0" title={note ? t('modCard.noteTitle', { note }) : undefined}>
          <h2 data-testid="detail-title" title={title} className="font-semibold text-gray-900 break-words line-clamp-3">
            {title}
          </h2>
          {tr.name && (
            <div data-testid="detail-original-name" title={name} className="text-xs text-gray-400 break-words line-clamp-2">
              {name}
            </div>
          )}
        </div>
        <button type="button" data-testid="detail-close" title={t('common.close')} onClick={p.onClose} className="p-1 text-gray-400 hover:text-gray-700">
          <X size={16} />
        </button>
      </div>

      <div className="flex-1 min-h-0 overflow-y-auto p-4 flex flex-col gap-4 text-sm">
        <VersionSource mod={mod} onSelectVersion={p.onSelectVersion} />

        <button
          type="button"
          data-testid="detail-open-location"
          onClick={openLocation}
          className="w-full flex items-center justify-center gap-1.5 py-1.5 rounded-lg border border-gray-200 text-xs text-gray-700 hover:bg-gray-50"
        >
          <FolderSearch size={14} />
          {t('modDetail.openLocation')}
        </button>

        <StatusLine enabled={!!mod.enabled} onToggle={() => p.onToggle(mod)} />
        <CategoryLine mod={mod} allMods={p.allMods} />
        <NexusPanel mod={mod} onChange={p.onModRefresh} onError={p.onError} />

        <div>
          <SectionLabel>
            <span className="inline-flex items-center gap-1">
              <StickyNote size={12} className="text-amber-500" />
              {t('modDetail.note')}
            </span>
          </SectionLabel>
          <div className="flex gap-1.5">
            <input
              data-testid="detail-note-input"
              value={draft}
              placeholder={t('modDetail.notePlaceholder')}
              onChange={(e) => setDraft(clipChars(e.target.value))}
              onKeyDown={(e) => {
                if (e.key === 'Enter') saveNote();
              }}
              className="flex-1 min-w-0 px-2 py-1 rounded-md border border-gray-200 text-xs focus:outline-none focus:border-gray-400"
            />
            <button
              type="button"
              data-testid="detail-note-save"
              onClick={saveNote}
              className={`shrink-0 px-2 py-1 rounded-md text-xs ${saved ? 'bg-emerald-50 text-emerald-700' : 'bg-gray-900 text-white hover:bg-gray-800'}`}
            >
              {saved ? <SavedMark /> : t('common.save')}
            </button>
          </div>
          {note && (
            <div data-testid="detail-display-name" className="mt-1 text-[11px] text-gray-500 break-words">
              {t('modDetail.displayName')}: {displayName(mod, notes, tr.name || name)}
            </div>
          )}
        </div>

        <CoverSection mod={mod} busy={coverBusy} onSet={setCover} onRemove={removeCover} />
        <FactsList mod={mod} />

        <div>
          <div className="flex items-center justify-between mb-1.5">
            <span className="text-xs font-medium text-gray-500">{t('modDetail.description')}</span>
            {offerTranslation && (
              <button
                type="button"
                data-testid="detail-translate"
                disabled={tr.running}
                onClick={translate}
                className="inline-flex items-center gap-1 px-2 py-0.5 rounded-md text-xs text-blue-600 hover:bg-blue-50 disabled:opacity-50"
              >
                <Languages size={12} />
                {t(translateLabel)}
              </button>
            )}
          </div>
          <div data-testid="detail-description" className="text-xs text-gray-700 whitespace-pre-wrap break-words">
            {tr.desc ? (
              <>
                <p data-testid="detail-translated-description">{tr.desc}</p>
                <p data-testid="detail-original-description" className="mt-1.5 text-[11px] text-gray-400">
                  {description}
                </p>
              </>
            ) : (
              <p>{description || t('modCard.noDescription')}</p>
            )}
          </div>
          {tr.error !== null && (
            <p data-testid="detail-translate-error" className="mt-1 text-xs text-red-600">
              {t('modDetail.translateFail', { error: tr.error })}
            </p>
          )}
        </div>

        <DependencyList mod={mod} allMods={p.allMods} onSelectMod={p.onSelectMod} />
        <DependentsBox mod={mod} allMods={p.allMods} />
        <FileList files={files} />
      </div>

      <DetailFooter mod={mod} onToggle={() => p.onToggle(mod)} onUninstall={() => p.onUninstall(mod)} />
    </aside>
  );
}

/** The list view's panel before a mod is selected. */
export function DetailPlaceholder() {
  const { t } = useTranslation();
  return (
    <aside data-testid="detail-empty" className="w-80 shrink-0 border-l border-gray-200 bg-white flex flex-col items-center justify-center gap-2 text-gray-400">
      <Package size={36} />
      <span className="text-sm">{t('modDetail.selectAMod')}</span>
    </aside>
  );
}
