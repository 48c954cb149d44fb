import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ConfirmDialog } from './components/ConfirmDialog';
import { DropOverlay, LoadingOverlay } from './components/Overlays';
import { Sidebar } from './components/Sidebar';
import { TitleBar } from './components/TitleBar';
import { Toast } from './components/Toast';
import { listenShellDrops } from './lib/bridge';
import { isInstallableDrop } from './lib/drop';
import { localizeError } from './lib/errors';
import { applyIgnoredUpdates } from './lib/ignoredUpdates';
import { createModActions } from './lib/modActions';
import { readProfileSet, type ProfileSet } from './lib/mods';
import {
  CACHED_MODS_KEY,
  DISPLAY_SETTINGS_KEY,
  NOTES_KEY,
  loadCachedMods,
  loadDisplaySettings,
  loadNotes,
  removeKey,
  writeJson,
  type DisplaySettings,
} from './lib/storage';
import type { CrashReport, GameState, ModInfo, NexusConfigInfo } from './lib/records';
import type { ConfirmRequest, NoteMap, PageId, ToastState } from './lib/types';
import { ModsPage, initialModsUi, type ModsUi } from './pages/ModsPage';
import { LogsPage, SavesPage } from './pages/Placeholders';
import { SettingsPage } from './pages/SettingsPage';

export const TOAST_MS = 3000;

export interface AppActions {
  showToast: (msg: string, type?: 'success' | 'error') => void;
  openConfirm: (req: ConfirmRequest) => void;
  closeConfirm: () => void;
}

const noop = () => {};
export const AppActionsContext = createContext<AppActions>({ showToast: noop, openConfirm: noop, closeConfirm: noop });
export const useAppActions = () => useContext(AppActionsContext);

export function App() {
  const { t } = useTranslation();
  const [start] = useState(() => ({
    cached: loadCachedMods(),
    notes: loadNotes(),
    display: loadDisplaySettings(),
  }));

  const [page, setPage] = useState<PageId>('mods');
  const [gamePath, setGamePath] = useState<string | null>(null);
  const [gameVersion, setGameVersion] = useState<string | null>(null);
  const [toast, setToast] = useState<ToastState | null>(null);
  const [confirmRequest, setConfirmRequest] = useState<ConfirmRequest | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const [notes, setNotesState] = useState<NoteMap>(start.notes);
  const [displaySettings, setDisplayState] = useState<DisplaySettings>(start.display);
  const [mods, setMods] = useState<ModInfo[]>(start.cached.mods);
  const [selectedMod, setSelectedMod] = useState<ModInfo | null>(null);
  const [modsUi, setModsUiState] = useState<ModsUi>(initialModsUi);
  const [profilesMenuOpen, setProfilesMenuOpen] = useState(false);
  const [checkingUpdates, setCheckingUpdates] = useState(false);
  const [loading, setLoading] = useState(!start.cached.hadCache);
  const [refreshingFromCache, setRefreshingFromCache] = useState(start.cached.hadCache);
  const [unmanagedCount, setUnmanagedCount] = useState(0);
  const [profiles, setProfilesState] = useState<ProfileSet>(() => readProfileSet({}));
  const [translations, setTranslations] = useState<unknown>({});
  const [nexusConfig, setNexusConfig] = useState<NexusConfigInfo | null>(null);
  const [gameState, setGameState] = useState<GameState | string>('idle');
  const [, setCrashReport] = useState<CrashReport | null>(null);

  const showToast = useCallback((msg: string, type: 'success' | 'error' = 'success') => {
    setToast({ msg, type });
    // each timer clears whatever toast is shown when it ends
    setTimeout(() => setToast(null), TOAST_MS);
  }, []);

  const openConfirm = useCallback((req: ConfirmRequest) => setConfirmRequest(req), []);
  const closeConfirm = useCallback(() => setConfirmRequest(null), []);

  const setNotes = useCallback((next: NoteMap) => {
    setNotesState(next);
    writeJson(NOTES_KEY, next);
  }, []);

  const setDisplaySettings = useCallback((next: DisplaySettings) => {
    setDisplayState(next);
    writeJson(DISPLAY_SETTINGS_KEY, next);
  }, []);

  const applyModList = useCallback((list: unknown) => {
    const result = Array.isArray(list) ? applyIgnoredUpdates(list as ModInfo[]) : list;
    const next = Array.isArray(result) ? (result as ModInfo[]) : [];
    setMods(next);
    // A list that does not fit must not leave an older one behind for the next start.
    if (!writeJson(CACHED_MODS_KEY, result)) removeKey(CACHED_MODS_KEY);
    setSelectedMod((prev) => {
      if (!prev || !prev.instanceKey) return null;
      return next.find((m) => m.instanceKey === prev.instanceKey) ?? null;
    });
  }, []);

  const scanUnmanaged = useCallback(async () => {
    try {
      const u: unknown = await window.api.scanUnmanaged();
      setUnmanagedCount(Array.isArray(u) ? u.length : 0);
    } catch {
      setUnmanagedCount(0);
    }
  }, []);

  const rescanMods = useCallback(async () => {
    setLoading(true);
    try {
      applyModList(await window.api.scanMods());
    } catch {
      // the list stays as it was
    } finally {
      setLoading(false);
    }
    await scanUnmanaged();
  }, [applyModList, scanUnmanaged]);

  const chooseGameFolder = useCallback(async () => {
    let reply: { gamePath?: string | null } | null;
    try {
      reply = await window.api.selectGamePath();
    } catch {
      return;
    }
    if (reply === null || reply === undefined) return;
    setGamePath(reply.gamePath || null);
    void rescanMods();
  }, [rescanMods]);

  // The actions read the newest state through refs, so that one object serves every render.
  const live = useRef({ mods, modsUi, profiles });
  live.current = { mods, modsUi, profiles };
  const setModsUi = useCallback((patch: Partial<ModsUi>) => setModsUiState((prev) => ({ ...prev, ...patch })), []);
  const modActions = useMemo(
    () =>
      createModActions({
        api: () => window.api,
        t: (key, values) => t(key, values),
        showToast,
        openConfirm,
        closeConfirm,
        applyModList,
        rescanMods,
        mods: () => live.current.mods,
        multiSelection: () => live.current.modsUi.multi,
        clearMultiSelection: () => setModsUi({ multi: new Set() }),
        setSelectedMod,
        profiles: () => live.current.profiles,
        setProfiles: (set) => {
          live.current.profiles = set;
          setProfilesState(set);
        },
        closeProfilesMenu: () => setProfilesMenuOpen(false),
      }),
    [applyModList, closeConfirm, openConfirm, rescanMods, setModsUi, showToast, t],
  );

  const installDropped = useCallback(
    async (paths: string[]) => {
      const taken = paths.filter(isInstallableDrop);
      if (taken.length === 0) {
        showToast(t('app.toast.dropInvalid'), 'error');
        return;
      }
      await modActions.installDroppedPaths(taken);
    },
    [modActions, showToast, t],
  );

  const checkUpdates = useCallback(async () => {
    if (!nexusConfig?.hasKey) {
      showToast(t('app.toast.noNexusKey'), 'error');
      return;
    }
    setCheckingUpdates(true);
    try {
      const items: unknown = await window.api.nexusRefreshAll();
      const list = Array.isArray(items) ? (items as Array<{ ok?: boolean; updateAvailable?: boolean }>) : [];
      showToast(t('app.toast.checkUpdatesDone', { updates: list.filter((i) => i && i.ok && i.updateAvailable).length }));
      await rescanMods();
    } catch (e) {
      showToast(localizeError(e), 'error');
    } finally {
      setCheckingUpdates(false);
    }
  }, [nexusConfig?.hasKey, rescanMods, showToast, t]);

  const launchGame = useCallback(async () => {
    try {
      await window.api.launchGame();
    } catch (e) {
      showToast(localizeError(e), 'error');
    }
  }, [showToast]);

  const handleGameExit = useCallback(async () => {
    window.api
      .getGameVersion()
      .then((v: { version?: string | null } | null) => {
        if (v && v.version) setGameVersion(v.version);
      })
      .catch(() => {});
    try {
      const report: CrashReport | null = await window.api.analyzeCrash();
      if (report && ((report.issues?.length ?? 0) > 0 || (report.errorCount ?? 0) > 0)) setCrashReport(report);
    } catch {
      // nothing to show
    }
  }, []);

  // Start-up: two groups, started together, neither waiting for the other.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const api = window.api;

    // group 1: game and page data
    api.getGameState().then((s) => setGameState(s)).catch(() => {});
    api
      .getGameVersion()
      .then((v: { version?: string | null } | null) => {
        if (v && v.version) setGameVersion(v.version);
      })
      .catch(() => {});
    api.onGameStateChanged((s: string) => setGameState(s));
    api.onGameExited(() => {
      void handleGameExit();
    });
    api.loadProfiles().then((p: unknown) => setProfilesState(readProfileSet(p))).catch(() => {});
    api.loadTranslations().then((tr: unknown) => setTranslations(tr)).catch(() => {});
    api
      .getNexusConfig()
      .then((cfg: NexusConfigInfo) => {
        setNexusConfig(cfg);
        if (!cfg || !cfg.hasKey) return;
        api
          .nexusRefreshAll()
          .then((items: unknown) => {
            const list = Array.isArray(items) ? (items as Array<{ ok?: boolean; updateAvailable?: boolean }>) : [];
            const updates = list.filter((i) => i && i.ok && i.updateAvailable).length;
            if (updates > 0) showToast(t('app.toast.checkUpdatesDone', { updates }));
          })
          .catch((e: unknown) => console.warn('[App] 启动时 Nexus 刷新失败:', e));
      })
      .catch((e: unknown) => console.warn('[App] 读取 Nexus 配置失败:', e));

    // group 2: game folder and mod list
    void (async () => {
      try {
        const r: { gamePath?: string | null } | null = await api.init();
        const gp = r && r.gamePath ? r.gamePath : null;
        setGamePath(gp);
        if (gp) {
          try {
            applyModList(await api.scanMods());
          } catch {
            // keep the cached list
          }
          await scanUnmanaged();
        }
      } catch {
        // no game folder known
      } finally {
        setLoading(false);
        setRefreshingFromCache(false);
      }
    })();
  }, [applyModList, handleGameExit, scanUnmanaged, showToast, t]);

  // Files dragged onto the window arrive as shell events with their full paths.
  const dropRef = useRef(installDropped);
  dropRef.current = installDropped;
  useEffect(() => {
    let off: (() => void) | null = null;
    let live = true;
    listenShellDrops({
      enter: () => setDragOver(true),
      over: () => setDragOver(true),
      leave: () => setDragOver(false),
      drop: (paths) => {
        setDragOver(false);
        void dropRef.current(paths);
      },
    })
      .then((f) => {
        if (live) off = f;
        else f();
      })
      .catch(() => {});
    return () => {
      live = false;
      if (off) off();
    };
  }, []);

  const actions: AppActions = { showToast, openConfirm, closeConfirm };

  let content;
  switch (page) {
    case 'saves':
      content = <SavesPage />;
      break;
    case 'logs':
      content = <LogsPage />;
      break;
    case 'settings':
      content = (
        <SettingsPage
          displaySettings={displaySettings}
          setDisplaySettings={setDisplaySettings}
          notes={notes}
          setNotes={setNotes}
          onModRefresh={() => void rescanMods()}
        />
      );
      break;
    default:
      content = (
        <ModsPage
          mods={mods}
          gamePath={gamePath}
          notes={notes}
          translations={translations}
          displaySettings={displaySettings}
          selectedMod={selectedMod}
          setSelectedMod={setSelectedMod}
          ui={modsUi}
          setUi={setModsUi}
          profiles={profiles}
          profilesMenuOpen={profilesMenuOpen}
          setProfilesMenuOpen={setProfilesMenuOpen}
          unmanagedCount={unmanagedCount}
          busy={loading || refreshingFromCache}
          checkingUpdates={checkingUpdates}
          gameState={gameState}
          actions={modActions}
          onChooseGameFolder={() => void chooseGameFolder()}
          onRefresh={() => void rescanMods()}
          onCheckUpdates={() => void checkUpdates()}
          onAdoptUnmanaged={() => {}}
          onLaunch={() => void launchGame()}
        />
      );
  }

  return (
    <AppActionsContext.Provider value={actions}>
      <div className="h-screen flex flex-col bg-white text-gray-900" data-refreshing={refreshingFromCache || undefined}>
        <TitleBar />
        <div className="flex-1 flex min-h-0">
          <Sidebar
            page={page}
            onNavigate={setPage}
            mods={mods}
            gamePath={gamePath}
            gameVersion={gameVersion}
            onChooseGameFolder={() => void chooseGameFolder()}
          />
          <main
            data-testid="main-area"
            className={`relative flex-1 min-w-0 overflow-hidden transition-colors ${dragOver ? 'bg-blue-50' : 'bg-gray-50'}`}
            onDragEnter={(e) => e.preventDefault()}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => e.preventDefault()}
          >
            {content}
            {loading && <LoadingOverlay />}
          </main>
        </div>
        {dragOver && <DropOverlay />}
        <ConfirmDialog request={confirmRequest} onClose={closeConfirm} />
        <Toast toast={toast} />
      </div>
    </AppActionsContext.Provider>
  );
}
