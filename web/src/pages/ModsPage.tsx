import {
  ArrowUpDown,
  Check,
  CheckCircle2,
  Download,
  FolderOpen,
  Gamepad2,
  LayoutGrid,
  List,
  Loader,
  Package,
  Play,
  RefreshCw,
  Rocket,
  Save,
  Search,
  Trash2,
  Upload,
  UserPlus,
  X,
  ArchiveRestore,
  Archive,
  Layers,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ModCard } from '../components/ModCard';
import { ModListRow } from '../components/ModListRow';
import { WelcomeScreen } from '../components/WelcomeScreen';
import { currentLanguage } from '../i18n';
import type { ModActions } from '../lib/modActions';
import {
  AUTHOR_ALL,
  AUTHOR_UNKNOWN,
  SORT_KEYS,
  STATUS_FILTERS,
  authorOptions,
  displayName,
  entryKey,
  filterAndSortMods,
  groupModInstances,
  panelEntry,
  translatedName,
  type ModEntry,
  type ProfileSet,
  type SortKey,
  type StatusFilter,
} from '../lib/mods';
import type { DisplaySettings } from '../lib/storage';
import type { GameState, ModInfo } from '../lib/records';
import type { NoteMap } from '../lib/types';

export interface ModsUi {
  search: string;
  status: StatusFilter;
  author: string;
  sort: SortKey;
  view: 'grid' | 'list';
  multi: ReadonlySet<string>;
}

export const initialModsUi: ModsUi = { search: '', status: 'all', author: AUTHOR_ALL, sort: 'name', view: 'grid', multi: new Set() };

const SORT_LONG: Record<SortKey, string> = {
  name: 'app.sort.byName',
  depIssues: 'app.sort.byDepIssues',
  gameplay: 'app.sort.byGameplay',
  category: 'app.sort.byCategory',
  size: 'app.sort.bySize',
};

/** Entries drawn at first and added each time the end of the drawn part comes near the visible area. */
export const DRAW_STEP = 30;

/**
 * How many entries of a long list are drawn: the first DRAW_STEP, and more while a marker after the last drawn
 * entry comes within reach of the scroll area. A new filter, sort or view starts again from the top.
 */
function useDrawnCount(total: number, signature: string, scrollRef: React.RefObject<HTMLElement>) {
  const [drawn, setDrawn] = useState({ signature, count: DRAW_STEP });
  const count = drawn.signature === signature ? drawn.count : DRAW_STEP;
  const markerRef = useRef<HTMLDivElement>(null);
  const hasObserver = typeof IntersectionObserver !== 'undefined';
  useEffect(() => {
    const marker = markerRef.current;
    if (!hasObserver || !marker || count >= total) return;
    // A fresh observer reports the marker's state at once, so a marker still in reach after a step takes another.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setDrawn({ signature, count: count + DRAW_STEP });
      },
      { root: scrollRef.current, rootMargin: '1200px 0px' },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [count, total, signature, hasObserver, scrollRef]);
  return { shown: hasObserver ? Math.min(count, total) : total, markerRef };
}

export interface ModsPageProps {
  mods: ModInfo[];
  gamePath: string | null;
  notes: NoteMap;
  translations: unknown;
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
  onChooseGameFolder: () => void;
  onRefresh: () => void;
  onCheckUpdates: () => void;
  onAdoptUnmanaged: () => void;
  onLaunch: () => void;
}

function HeaderButton(props: {
  testId: string;
  icon: JSX.Element;
  label: string;
  title?: string;
  onClick: () => void;
  disabled?: boolean;
  primary?: boolean;
  children?: React.ReactNode;
}) {
  return (
    <button
      type="button"
      data-testid={props.testId}
      title={props.title}
      disabled={props.disabled}
      onClick={props.onClick}
      className={`inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium border transition-colors disabled:opacity-50 ${
        props.primary ? 'bg-gray-900 text-white border-gray-900 hover:bg-gray-800' : 'bg-white text-gray-700 border-gray-200 hover:bg-gray-50'
      }`}
    >
      {props.icon}
      <span>{props.label}</span>
      {props.children}
    </button>
  );
}

export function ModsPage(p: ModsPageProps) {
  const { t, i18n } = useTranslation();
  const [sortOpen, setSortOpen] = useState(false);
  const [profileName, setProfileName] = useState('');
  const language = currentLanguage();
  void i18n.language; // re-render on a language change

  const { mods, ui, notes } = p;
  const sorted = useMemo(
    () => filterAndSortMods(mods, notes, { search: ui.search, status: ui.status, author: ui.author, sort: ui.sort, language }),
    [mods, notes, ui.search, ui.status, ui.author, ui.sort, language],
  );
  const grouped = useMemo(() => groupModInstances(sorted), [sorted]);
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

  if (!p.gamePath && ui.view === 'grid') return <WelcomeScreen onChooseGameFolder={p.onChooseGameFolder} />;

  const allSelected = grouped.length > 0 && multi.size === grouped.length;
  const panelMod = p.selectedMod ? panelEntry(p.selectedMod, grouped) : null;
  const launchLabel = p.gameState === 'running' ? 'app.running' : p.gameState === 'launching' ? 'app.launching' : 'app.launch';
  const saveProfile = async () => {
    if (await p.actions.saveProfile(profileName)) setProfileName('');
  };

  // What a card and a row both take from the page.
  const entryProps = (m: ModEntry) => ({
    mod: m,
    allMods: mods,
    translations: p.translations,
    notes,
    displaySettings: p.displaySettings,
    selected: !!p.selectedMod && p.selectedMod.instanceKey === m.instanceKey,
    onToggle,
    onClick,
  });

  const emptyState = (
    <div data-testid="empty-state" className="flex flex-col items-center justify-center py-20 text-gray-500 gap-2">
      <Package size={40} className="text-gray-300" />
      <div className="text-sm font-medium">{ui.search ? t('app.noMatch') : t('app.noMods')}</div>
      <div className="text-xs text-gray-400">{t('app.dropHint')}</div>
    </div>
  );

  let body: JSX.Element;
  if (ui.view === 'grid') {
    if (mods.length === 0 && ui.search === '') {
      body = (
        <div data-testid="game-detected" className="flex flex-col items-center py-12 text-center">
          <h2 className="text-xl font-bold text-gray-900">{t('app.gameDetectedTitle')}</h2>
          <p className="mt-1 text-sm text-gray-500">{t('app.gameDetectedSubtitle')}</p>
          <div className="mt-6 grid grid-cols-3 gap-4 w-full max-w-2xl">
            <div className="p-5 rounded-xl border border-emerald-200 bg-emerald-50 flex flex-col items-center gap-2">
              <CheckCircle2 size={22} className="text-emerald-600" />
              <span className="text-sm font-semibold">{t('app.step1Done')}</span>
              <span className="text-xs text-gray-500">{t('app.step1DoneDesc')}</span>
            </div>
            <button
              type="button"
              data-testid="guide-install"
              onClick={() => void p.actions.installFromDialog()}
              className="p-5 rounded-xl border-2 border-dashed border-gray-300 bg-white hover:border-gray-900 flex flex-col items-center gap-2"
            >
              <Upload size={22} className="text-gray-700" />
              <span className="text-sm font-semibold">{t('app.step2Title')}</span>
              <span className="text-xs text-gray-500">{t('app.step2DescChoose')}</span>
            </button>
            <div className="p-5 rounded-xl border border-gray-200 bg-white flex flex-col items-center gap-2">
              <Rocket size={22} className="text-gray-500" />
              <span className="text-sm font-semibold">{t('app.step3Title')}</span>
              <span className="text-xs text-gray-500">{t('app.step3Desc')}</span>
            </div>
          </div>
          <p className="mt-6 text-xs text-gray-400">{t('app.formatHint')}</p>
        </div>
      );
    } else if (grouped.length === 0) {
      body = emptyState;
    } else {
      body = (
        <div
          data-testid="mod-grid"
          data-total={grouped.length}
          data-shown={drawn.length}
          className="grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5 gap-4"
        >
          {drawn.map((m) => (
            <ModCard key={entryKey(m)} {...entryProps(m)} onSelectVersion={onSelectVersion} />
          ))}
        </div>
      );
    }
  } else if (!p.gamePath) {
    body = (
      <div data-testid="no-game-path" className="flex flex-col items-center justify-center py-20 gap-3 text-gray-500">
        <FolderOpen size={40} className="text-gray-300" />
        <div className="text-sm">{t('app.noGamePath')}</div>
        <button type="button" onClick={p.onChooseGameFolder} className="px-3 py-1.5 rounded-lg bg-gray-900 text-white text-sm">
          {t('app.selectGamePath')}
        </button>
      </div>
    );
  } else if (grouped.length === 0) {
    body = emptyState;
  } else {
    body = (
      <div
        data-testid="mod-list"
        data-total={grouped.length}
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

  const toolButton = 'inline-flex items-center gap-1.5 px-2.5 py-1 rounded-md text-xs text-gray-600 hover:bg-gray-100';

  return (
    <div className="h-full flex" data-testid="mods-page">
      <div className="flex-1 min-w-0 flex flex-col">
        <div className="px-6 pt-5 pb-3 border-b border-gray-200 bg-white space-y-3">
          <div className="flex items-start justify-between gap-4">
            <div className="min-w-0">
              <h1 className="text-xl font-bold text-gray-900">{t('app.header')}</h1>
              <p data-testid="summary" className="text-sm text-gray-500 whitespace-nowrap">
                {t('app.summary', { total: mods.length, enabled: enabledCount, disabled: mods.length - enabledCount })}
              </p>
            </div>
            <div className="flex flex-wrap items-center justify-end gap-2">
              <HeaderButton
                testId="btn-check-updates"
                icon={<RefreshCw size={14} className={p.checkingUpdates ? 'animate-spin' : ''} />}
                label={t('app.checkUpdates')}
                disabled={p.checkingUpdates}
                onClick={p.onCheckUpdates}
              />
              <HeaderButton
                testId="btn-install"
                icon={<Download size={14} />}
                label={t('app.install')}
                onClick={() => void p.actions.installFromDialog()}
              />
              {p.unmanagedCount > 0 && (
                <HeaderButton
                  testId="btn-adopt"
                  icon={<UserPlus size={14} />}
                  label={t('app.adoptUnmanaged')}
                  title={t('app.adoptUnmanagedTitle', { count: p.unmanagedCount })}
                  onClick={p.onAdoptUnmanaged}
                >
                  <span className="ml-1 px-1.5 rounded-full bg-amber-500 text-white text-[11px]">{p.unmanagedCount}</span>
                </HeaderButton>
              )}
              <HeaderButton
                testId="btn-refresh"
                icon={<RefreshCw size={14} className={p.busy ? 'animate-spin' : ''} />}
                label={t('common.refresh')}
                onClick={p.onRefresh}
              />
              <div className="relative">
                <HeaderButton
                  testId="btn-profiles"
                  icon={<Layers size={14} />}
                  label={t('app.profiles')}
                  onClick={() => p.setProfilesMenuOpen(!p.profilesMenuOpen)}
                />
                {p.profilesMenuOpen && (
                  <>
                    <div data-testid="menu-layer" className="fixed inset-0 z-20" onClick={() => p.setProfilesMenuOpen(false)} />
                    <div data-testid="profiles-menu" className="absolute right-0 mt-2 w-80 z-30 bg-white rounded-xl shadow-xl border border-gray-200 p-3 space-y-2">
                      <div className="flex gap-2">
                        <input
                          data-testid="profile-name"
                          value={profileName}
                          placeholder={t('app.profilesPlaceholder')}
                          onChange={(e) => setProfileName(e.target.value)}
                          onKeyDown={(e) => {
                            if (e.key === 'Enter') void saveProfile();
                          }}
                          className="flex-1 min-w-0 px-2 py-1.5 text-sm border border-gray-200 rounded-md"
                        />
                        <button
                          type="button"
                          data-testid="profile-save"
                          title={t('common.save')}
                          onClick={() => void saveProfile()}
                          className="px-2 rounded-md bg-gray-900 text-white"
                        >
                          <Save size={14} />
                        </button>
                      </div>
                      <div className="text-xs text-gray-500">{t('app.profilesEnabledNow', { count: enabledCount })}</div>
                      {Object.keys(p.profiles).length === 0 ? (
                        <div className="text-xs text-gray-400 py-2">{t('app.profilesEmpty')}</div>
                      ) : (
                        <ul className="space-y-1 max-h-64 overflow-y-auto">
                          {Object.keys(p.profiles).map((name) => (
                            <li key={name} data-testid="profile-item" className="flex items-center gap-2 px-2 py-1.5 rounded-md hover:bg-gray-50">
                              <div className="flex-1 min-w-0">
                                <div className="text-sm font-medium truncate">{name}</div>
                                <div className="text-xs text-gray-500">
                                  {t('app.profileMods', {
                                    count: Object.values(p.profiles[name].snapshot).filter((v) => v === true).length,
                                  })}
                                </div>
                              </div>
                              <button
                                type="button"
                                data-testid="profile-apply"
                                onClick={() => p.actions.applyProfile(name)}
                                className="px-2 py-1 rounded-md text-xs bg-gray-100 hover:bg-gray-200"
                              >
                                {t('common.apply')}
                              </button>
                              <button
                                type="button"
                                data-testid="profile-delete"
                                title={t('common.delete')}
                                onClick={() => void p.actions.deleteProfile(name)}
                                className="p-1 rounded-md text-gray-400 hover:text-red-600"
                              >
                                <Trash2 size={14} />
                              </button>
                            </li>
                          ))}
                        </ul>
                      )}
                    </div>
                  </>
                )}
              </div>
              <HeaderButton
                testId="btn-launch"
                primary
                icon={p.gameState === 'launching' ? <Loader size={14} className="animate-spin" /> : <Play size={14} />}
                label={t(launchLabel)}
                disabled={p.gameState !== 'idle'}
                onClick={p.onLaunch}
              />
            </div>
          </div>

          <div className="flex flex-wrap items-center gap-2">
            <div className="relative flex-1 min-w-[12rem]">
              <Search size={14} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-gray-400" />
              <input
                data-testid="search"
                value={ui.search}
                placeholder={t('app.searchPlaceholder')}
                onChange={(e) => p.setUi({ search: e.target.value })}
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
                  onClick={() => p.setUi({ status: f })}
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
              onChange={(e) => p.setUi({ author: e.target.value })}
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
            <div className="relative">
              <button
                type="button"
                data-testid="sort-button"
                onClick={() => setSortOpen(!sortOpen)}
                className="inline-flex items-center gap-1 px-2.5 py-1.5 text-xs border border-gray-200 rounded-lg bg-white"
              >
                <ArrowUpDown size={12} />
                {t(`app.sort.${ui.sort}`)}
              </button>
              {sortOpen && (
                <>
                  <div className="fixed inset-0 z-20" onClick={() => setSortOpen(false)} />
                  <div data-testid="sort-menu" className="absolute right-0 mt-1 w-44 z-30 bg-white rounded-lg shadow-xl border border-gray-200 py-1">
                    {SORT_KEYS.map((k) => (
                      <button
                        type="button"
                        key={k}
                        data-testid={`sort-${k}`}
                        onClick={() => {
                          p.setUi({ sort: k });
                          setSortOpen(false);
                        }}
                        className={`w-full flex items-center justify-between px-3 py-1.5 text-xs text-left ${
                          ui.sort === k ? 'bg-gray-100 font-semibold text-gray-900' : 'text-gray-600 hover:bg-gray-50'
                        }`}
                      >
                        {t(SORT_LONG[k])}
                        {ui.sort === k && <Check size={12} />}
                      </button>
                    ))}
                  </div>
                </>
              )}
            </div>
            <div className="flex rounded-lg border border-gray-200 overflow-hidden">
              <button
                type="button"
                data-testid="view-grid"
                title={t('app.view.card')}
                aria-pressed={ui.view === 'grid'}
                onClick={() => p.setUi({ view: 'grid' })}
                className={`px-2 py-1.5 ${ui.view === 'grid' ? 'bg-gray-900 text-white' : 'bg-white text-gray-500'}`}
              >
                <LayoutGrid size={14} />
              </button>
              <button
                type="button"
                data-testid="view-list"
                title={t('app.view.list')}
                aria-pressed={ui.view === 'list'}
                onClick={() => p.setUi({ view: 'list' })}
                className={`px-2 py-1.5 ${ui.view === 'list' ? 'bg-gray-900 text-white' : 'bg-white text-gray-500'}`}
              >
                <List size={14} />
              </button>
            </div>
          </div>

          <div className="flex flex-wrap items-center gap-1">
            {ui.view === 'list' && (
              <input
                type="checkbox"
                data-testid="select-all"
                checked={allSelected}
                onChange={() =>
                  p.setUi({
                    multi: allSelected
                      ? new Set()
                      : new Set(grouped.map((m) => m.instanceKey).filter((k): k is string => k !== undefined)),
                  })
                }
                className="w-4 h-4 mr-2"
              />
            )}
            <button type="button" data-testid="open-mods-dir" className={toolButton} onClick={() => void window.api.openModsDir().catch(() => {})}>
              <FolderOpen size={13} />
              {t('app.modsFolder')}
            </button>
            <button type="button" data-testid="open-game-dir" className={toolButton} onClick={() => void window.api.openGameDir().catch(() => {})}>
              <Gamepad2 size={13} />
              {t('app.gameDir')}
            </button>
            <button type="button" data-testid="btn-backup" className={toolButton} onClick={() => void p.actions.runBackup()}>
              <Archive size={13} />
              {t('app.backup')}
            </button>
            <button type="button" data-testid="btn-restore" className={toolButton} onClick={() => p.actions.confirmRestore()}>
              <ArchiveRestore size={13} />
              {t('app.restore')}
            </button>
            {multi.size > 0 && (
              <div data-testid="batch-bar" className="ml-auto flex items-center gap-1 px-2 py-1 rounded-lg bg-blue-50 text-blue-700 text-xs">
                <span className="font-medium mr-1">{t('app.selected', { n: multi.size })}</span>
                <button type="button" data-testid="batch-enable" className="px-2 py-0.5 rounded hover:bg-blue-100" onClick={() => void p.actions.batchToggle(true)}>
                  {t('app.batchEnable')}
                </button>
                <button type="button" data-testid="batch-disable" className="px-2 py-0.5 rounded hover:bg-blue-100" onClick={() => void p.actions.batchToggle(false)}>
                  {t('app.batchDisable')}
                </button>
                <button type="button" data-testid="batch-uninstall" className="px-2 py-0.5 rounded text-red-600 hover:bg-red-50" onClick={() => p.actions.confirmBatchUninstall()}>
                  {t('app.batchUninstall')}
                </button>
                <button type="button" data-testid="batch-clear" title={t('common.close')} className="p-0.5 rounded hover:bg-blue-100" onClick={() => p.setUi({ multi: new Set() })}>
                  <X size={13} />
                </button>
              </div>
            )}
          </div>
        </div>
        <div ref={scrollRef} className="flex-1 overflow-y-auto p-6" data-testid="mods-scroll">
          {body}
          {marker}
        </div>
      </div>
      {panelMod ? (
        <DetailPanel
          mod={panelMod}
          notes={notes}
          translations={p.translations}
          actions={p.actions}
          onClose={() => p.setSelectedMod(null)}
        />
      ) : (
        ui.view === 'list' && (
          <aside data-testid="detail-empty" className="w-80 shrink-0 border-l border-gray-200 bg-white flex flex-col items-center justify-center gap-2 text-gray-400">
            <Package size={36} />
            <span className="text-sm">{t('modDetail.selectAMod')}</span>
          </aside>
        )
      )}
    </div>
  );
}

/** The detail panel's frame: name, state, the installed copies and the enable and uninstall actions. */
function DetailPanel({
  mod,
  notes,
  translations,
  actions,
  onClose,
}: {
  mod: ModEntry;
  notes: NoteMap;
  translations: unknown;
  actions: ModActions;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const copies = mod._groupList ?? [];
  return (
    <aside data-testid="detail-panel" className="w-80 shrink-0 border-l border-gray-200 bg-white flex flex-col">
      <div className="flex items-center justify-between px-4 py-3 border-b border-gray-100">
        <h2 data-testid="detail-title" className="font-semibold text-gray-900 truncate">
          {displayName(mod, notes, translatedName(mod, translations))}
        </h2>
        <button type="button" data-testid="detail-close" title={t('common.close')} onClick={onClose} className="p-1 text-gray-400 hover:text-gray-700">
          <X size={16} />
        </button>
      </div>
      <div className="p-4 space-y-3 text-sm overflow-y-auto">
        <div className="text-gray-500">
          {t('modDetail.status')}: {mod.enabled ? t('common.enabled') : t('common.disabled')}
        </div>
        {copies.length > 1 && (
          <ul className="space-y-1">
            {copies.map((c) => (
              <li key={entryKey(c)}>
                <button
                  type="button"
                  data-testid="detail-copy"
                  onClick={() => void actions.switchVersion(c, mod)}
                  className={`w-full text-left px-2 py-1 rounded-md text-xs ${c.enabled ? 'bg-emerald-50 text-emerald-700' : 'bg-gray-50 text-gray-600'}`}
                >
                  {c.isWorkshop ? '创意工坊' : '本地'} · {c.folderName}
                </button>
              </li>
            ))}
          </ul>
        )}
        <div className="flex gap-2">
          <button
            type="button"
            data-testid="detail-toggle"
            onClick={() => void actions.toggleEntry(mod)}
            className="flex-1 py-1.5 rounded-lg bg-gray-900 text-white text-sm"
          >
            {mod.enabled ? t('modDetail.disableMod') : t('modDetail.enableMod')}
          </button>
          <button
            type="button"
            data-testid="detail-uninstall"
            onClick={() => actions.confirmUninstall(mod)}
            className="flex-1 py-1.5 rounded-lg bg-red-50 text-red-600 text-sm"
          >
            {t('modDetail.uninstallMod')}
          </button>
        </div>
      </div>
    </aside>
  );
}
