import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ConfirmDialog } from './components/ConfirmDialog';
import { ClosingOverlay, DropOverlay, LoadingOverlay } from './components/Overlays';
import { Sidebar } from './components/Sidebar';
import { TitleBar } from './components/TitleBar';
import { Toast } from './components/Toast';
import { CrashDialog } from './features/game/CrashDialog';
import { LogsPage } from './features/logs/LogsPage';
import type { LogRequest } from './features/logs/useLogs';
import { AdoptUnmanagedDialog } from './features/mods/AdoptUnmanagedDialog';
import { ModsPage } from './features/mods/ModsPage';
import { DownloadsPanel } from './features/nexus/DownloadsPanel';
import { useModsPage } from './features/mods/useModsPage';
import { SavesPage } from './features/saves/SavesPage';
import { SettingsPage } from './features/settings/SettingsPage';
import { AppActionsContext, type AppActions } from './hooks/useAppActions';
import { useConfirm } from './hooks/useConfirm';
import { useGameState } from './hooks/useGameState';
import { useModList } from './hooks/useModList';
import { useNexusBatch } from './hooks/useNexusBatch';
import { useNexusUpdates } from './hooks/useNexusUpdates';
import { usePageData } from './hooks/usePageData';
import { useShellClosing } from './hooks/useShellClosing';
import { useShellDrops } from './hooks/useShellDrops';
import { useSidecarNotice } from './hooks/useSidecarNotice';
import { useStartup } from './hooks/useStartup';
import { useToast } from './hooks/useToast';
import { messageBox } from './lib/dialogs';
import { isInstallableDrop } from './lib/drop';
import type { PageId } from './lib/types';

/** The frame: title bar, sidebar, the current page, and the dialogs and toast above them. State lives in hooks. */
export function App() {
  const { t } = useTranslation();
  const [page, setPage] = useState<PageId>('mods');
  // A log the Logs page is to show (the crash dialog's): a new request each time, so an open page reads it again.
  const [logRequest, setLogRequest] = useState<LogRequest | null>(null);
  const navigate = useCallback((to: PageId) => {
    setLogRequest(null);
    setPage(to);
  }, []);
  const [adoptOpen, setAdoptOpen] = useState(false);
  const { toast, showToast } = useToast();
  const { request: confirmRequest, openConfirm, closeConfirm } = useConfirm();
  const pageData = usePageData();
  const modList = useModList({
    onScanned: useSidecarNotice(showToast),
    onSettingsReset: (path) => messageBox(t('app.settingsReset', { path })),
  });
  const game = useGameState(showToast);
  const nexus = useNexusUpdates({ showToast, rescanMods: modList.rescanMods, openSettings: () => setPage('settings') });
  const nexusBatch = useNexusBatch({ rescanMods: modList.rescanMods });
  const modsPage = useModsPage({
    showToast,
    openConfirm,
    closeConfirm,
    mods: modList.mods,
    applyModList: modList.applyModList,
    rescanMods: modList.rescanMods,
    setSelectedMod: modList.setSelectedMod,
    profiles: pageData.profiles,
    setProfiles: pageData.setProfiles,
  });
  useStartup({ game, pageData, nexus, modList });

  const { installDroppedPaths } = modsPage.actions;
  const dragOver = useShellDrops(
    useCallback(
      (paths: string[]) => {
        const taken = paths.filter(isInstallableDrop);
        if (taken.length === 0) showToast(t('app.toast.dropInvalid'), 'error');
        else void installDroppedPaths(taken);
      },
      [installDroppedPaths, showToast, t],
    ),
  );

  const closing = useShellClosing();

  const chooseGameFolder = () => void modList.chooseGameFolder();
  const rescan = () => void modList.rescanMods();
  const actions: AppActions = { showToast, openConfirm, closeConfirm };

  let content;
  switch (page) {
    case 'saves':
      content = <SavesPage />;
      break;
    case 'logs':
      content = <LogsPage request={logRequest} />;
      break;
    case 'settings':
      content = (
        <SettingsPage
          displaySettings={pageData.displaySettings}
          setDisplaySettings={pageData.setDisplaySettings}
          notes={pageData.notes}
          setNotes={pageData.setNotes}
          onModRefresh={rescan}
          nexusBatch={nexusBatch}
        />
      );
      break;
    default:
      content = (
        <ModsPage
          mods={modList.mods}
          gamePath={modList.gamePath}
          notes={pageData.notes}
          setNotes={pageData.setNotes}
          translations={pageData.translations}
          onTranslationSaved={pageData.reloadTranslations}
          onError={(message) => showToast(message, 'error')}
          displaySettings={pageData.displaySettings}
          selectedMod={modList.selectedMod}
          setSelectedMod={modList.setSelectedMod}
          ui={modsPage.ui}
          setUi={modsPage.setUi}
          profiles={pageData.profiles}
          profilesMenuOpen={modsPage.profilesMenuOpen}
          setProfilesMenuOpen={modsPage.setProfilesMenuOpen}
          unmanagedCount={modList.unmanagedCount}
          busy={modList.loading || modList.refreshingFromCache}
          checkingUpdates={nexus.checking}
          gameState={game.gameState}
          actions={modsPage.actions}
          profileActions={modsPage.profileActions}
          onChooseGameFolder={chooseGameFolder}
          onRefresh={rescan}
          onCheckUpdates={() => void nexus.checkUpdates()}
          onAdoptUnmanaged={() => setAdoptOpen(true)}
          onLaunch={() => void game.launch()}
        />
      );
  }

  return (
    <AppActionsContext.Provider value={actions}>
      <div className="h-screen flex flex-col bg-white text-gray-900" data-refreshing={modList.refreshingFromCache || undefined}>
        <TitleBar />
        <div className="flex-1 flex min-h-0">
          <Sidebar
            page={page}
            onNavigate={navigate}
            mods={modList.mods}
            gamePath={modList.gamePath}
            gameVersion={game.gameVersion}
            onChooseGameFolder={chooseGameFolder}
          />
          <main
            data-testid="main-area"
            className={`relative flex-1 min-w-0 overflow-hidden transition-colors ${dragOver ? 'bg-blue-50' : 'bg-gray-50'}`}
            onDragEnter={(e) => e.preventDefault()}
            onDragOver={(e) => e.preventDefault()}
            onDrop={(e) => e.preventDefault()}
          >
            {content}
            {modList.loading && <LoadingOverlay />}
          </main>
        </div>
        {dragOver && <DropOverlay />}
        <AdoptUnmanagedDialog open={adoptOpen} onClose={() => setAdoptOpen(false)} onChanged={rescan} />
        {game.crashReport && (
          <CrashDialog
            report={game.crashReport}
            onClose={game.closeCrashReport}
            onViewLog={(file) => {
              setLogRequest((r) => ({ file, seq: (r?.seq ?? 0) + 1 }));
              setPage('logs');
            }}
          />
        )}
        <DownloadsPanel mods={modList.mods} onRefresh={modList.rescanMods} />
        <ConfirmDialog request={confirmRequest} onClose={closeConfirm} />
        <Toast toast={toast} />
        {closing && <ClosingOverlay />}
      </div>
    </AppActionsContext.Provider>
  );
}
