import { useCallback, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { currentLanguage } from '../../i18n';
import type { GameState, ModInfo, ProfileSet } from '../../lib/records';
import type { DisplaySettings } from '../../lib/storage';
import type { NoteMap } from '../../lib/types';
import { ActionRow } from './ActionRow';
import { EmptyState, NoGamePath } from './EmptyStates';
import { authorOptions, type ModEntry } from './entries';
import type { ModEntryProps } from './entryProps';
import { GameDetectedGuide } from './GameDetectedGuide';
import { filterMods, groupModInstances, panelEntry, searchKeys, sortMods } from './listing';
import type { ModActions } from './modActions';
import { ModGrid } from './ModGrid';
import { DetailPlaceholder, ModDetailPanel } from './ModDetailPanel';
import { ModList } from './ModList';
import { ModsHeader } from './ModsHeader';
import { ModsToolbar } from './ModsToolbar';
import type { ModsUi } from './modsUi';
import type { ProfileActions } from './profileActions';
import { useDrawnCount } from './useDrawnCount';
import { WelcomeScreen } from './WelcomeScreen';

export interface ModsPageProps {
  mods: ModInfo[];
  gamePath: string | null;
  notes: NoteMap;
  setNotes: (notes: NoteMap) => void;
  translations: unknown;
  /** A translation was saved: the page reads the translations again. */
  onTranslationSaved: () => void;
  /** Shows an error toast with the text as given. */
  onError: (message: string) => void;
  displaySettings: DisplaySettings;
  selectedMod: ModInfo | null;
  setSelectedMod: (m: ModInfo | null) => void;
  ui: ModsUi;
  setUi: (patch: Partial<ModsUi>) => void;
  profiles: ProfileSet;
  profilesMenuOpen: boolean;
  setProfilesMenuOpen: (open: boolean) => void;
  unmanagedCount: number;
  busy: boolean;
  checkingUpdates: boolean;
  gameState: GameState | string;
  actions: ModActions;
  profileActions: ProfileActions;
  onChooseGameFolder: () => void;
  onRefresh: () => void;
  onCheckUpdates: () => void;
  onAdoptUnmanaged: () => void;
  onLaunch: () => void;
}

/** The Mods page: header, toolbar, the grid or the list of the filtered entries, and the detail panel. */
export function ModsPage(p: ModsPageProps) {
  const { i18n } = useTranslation();
  const language = currentLanguage();
  void i18n.language; // re-render on a language change

  const { mods, ui, notes } = p;
  // Only the filtering depends on the search text: the order and the lower-cased search keys are kept per list.
  const ordered = useMemo(() => sortMods(mods, ui.sort, language), [mods, ui.sort, language]);
  const keys = useMemo(() => searchKeys(mods, notes), [mods, notes]);
  const sorted = useMemo(
    () => filterMods(ordered, keys, { search: ui.search, status: ui.status, author: ui.author }),
    [ordered, keys, ui.search, ui.status, ui.author],
  );
  const lastGrouped = useRef<ModEntry[]>([]);
  const grouped = useMemo(() => groupModInstances(sorted, lastGrouped.current), [sorted]);
  lastGrouped.current = grouped;
  const authors = useMemo(() => authorOptions(mods, language), [mods, language]);
  const enabledCount = useMemo(() => mods.filter((m) => m.enabled).length, [mods]);
  const scrollRef = useRef<HTMLDivElement>(null);
  const signature = JSON.stringify([ui.search, ui.status, ui.author, ui.sort, ui.view]);
  const { shown, markerRef } = useDrawnCount(grouped.length, signature, scrollRef);
  const drawn = shown < grouped.length ? grouped.slice(0, shown) : grouped;
  const marker = shown < grouped.length ? <div ref={markerRef} data-testid="draw-more" style={{ height: 1 }} /> : null;

  const { toggleEntry, switchVersion } = p.actions;
  const onToggle = useCallback((m: ModEntry) => void toggleEntry(m), [toggleEntry]);
  const onSelectVersion = useCallback((m: ModInfo, g: ModEntry) => void switchVersion(m, g), [switchVersion]);
  const { setSelectedMod, setUi } = p;
  const onClick = useCallback((m: ModEntry) => setSelectedMod(m), [setSelectedMod]);
  const multi = ui.multi;
  const onCheckToggle = useCallback(
    (m: ModEntry) => {
      const key = m.instanceKey;
      if (key === undefined) return;
      const next = new Set(multi);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      setUi({ multi: next });
    },
    [multi, setUi],
  );

  const allSelected = grouped.length > 0 && multi.size === grouped.length;
  const panelMod = p.selectedMod ? panelEntry(p.selectedMod, grouped) : null;
  const installFromDialog = () => void p.actions.installFromDialog();

  // What a card and a row both take from the page.
  const entryProps = (m: ModEntry): ModEntryProps => ({
    mod: m,
    allMods: mods,
    translations: p.translations,
    notes,
    displaySettings: p.displaySettings,
    selected: !!p.selectedMod && p.selectedMod.instanceKey === m.instanceKey,
    onToggle,
    onClick,
  });

  let body: JSX.Element;
  if (!p.gamePath) {
    // the header and toolbar stay; only the list area tells the player to choose the game folder
    body =
      ui.view === 'grid' ? (
        <WelcomeScreen onChooseGameFolder={p.onChooseGameFolder} />
      ) : (
        <NoGamePath onChooseGameFolder={p.onChooseGameFolder} />
      );
  } else if (ui.view === 'grid') {
    if (mods.length === 0 && ui.search === '') body = <GameDetectedGuide onInstall={installFromDialog} />;
    else if (grouped.length === 0) body = <EmptyState searching={!!ui.search} />;
    else body = <ModGrid drawn={drawn} total={grouped.length} entryProps={entryProps} onSelectVersion={onSelectVersion} />;
  } else if (grouped.length === 0) {
    body = <EmptyState searching={!!ui.search} />;
  } else {
    body = <ModList drawn={drawn} total={grouped.length} entryProps={entryProps} multi={multi} onCheckToggle={onCheckToggle} />;
  }

  const selectAll =
    ui.view === 'list'
      ? {
          checked: allSelected,
          onChange: () =>
            setUi({
              multi: allSelected
                ? new Set()
                : new Set(grouped.map((m) => m.instanceKey).filter((k): k is string => k !== undefined)),
            }),
        }
      : null;

  return (
    <div className="h-full flex" data-testid="mods-page">
      <div className="flex-1 min-w-0 flex flex-col">
        <div className="px-6 pt-5 pb-3 border-b border-gray-200 bg-white space-y-3">
          <ModsHeader
            total={mods.length}
            enabledCount={enabledCount}
            unmanagedCount={p.unmanagedCount}
            busy={p.busy}
            checkingUpdates={p.checkingUpdates}
            gameState={p.gameState}
            profiles={p.profiles}
            profilesMenuOpen={p.profilesMenuOpen}
            setProfilesMenuOpen={p.setProfilesMenuOpen}
            profileActions={p.profileActions}
            profileName={ui.profileName}
            setProfileName={(profileName) => setUi({ profileName })}
            onCheckUpdates={p.onCheckUpdates}
            onInstall={installFromDialog}
            onAdoptUnmanaged={p.onAdoptUnmanaged}
            onRefresh={p.onRefresh}
            onLaunch={p.onLaunch}
          />
          <ModsToolbar ui={ui} setUi={setUi} authors={authors} />
          <ActionRow
            selectAll={selectAll}
            selectedCount={multi.size}
            actions={p.actions}
            onClearSelection={() => setUi({ multi: new Set() })}
          />
        </div>
        <div ref={scrollRef} className="flex-1 overflow-y-auto p-6" data-testid="mods-scroll">
          {body}
          {marker}
        </div>
      </div>
      {panelMod ? (
        <ModDetailPanel
          mod={panelMod}
          allMods={mods}
          notes={notes}
          setNotes={p.setNotes}
          onClose={() => setSelectedMod(null)}
          onToggle={onToggle}
          onUninstall={p.actions.confirmUninstall}
          onSelectMod={onClick}
          onSelectVersion={onSelectVersion}
          onTranslationSaved={p.onTranslationSaved}
          onModRefresh={p.onRefresh}
          onError={p.onError}
        />
      ) : (
        ui.view === 'list' && <DetailPlaceholder />
      )}
    </div>
  );
}
