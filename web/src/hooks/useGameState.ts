import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { startGameStatePoller } from '../lib/bridge';
import { localizeError } from '../lib/errors';
import type { CrashReport, GameState } from '../lib/records';
import type { ShowToast } from '../lib/types';

/** A report worth a dialog: a known cause, or at least one error line. */
const crashWorthShowing = (report: CrashReport | null | undefined): report is CrashReport =>
  !!report && ((report.issues?.length ?? 0) > 0 || (report.errorCount ?? 0) > 0);

/**
 * The game as the frame knows it: its state (for the launch button), its version (for the sidebar) and the crash
 * report of its last run. The version is asked for here only: at the start and after each run.
 */
export function useGameState(showToast: ShowToast) {
  const { t } = useTranslation();
  const [gameState, setGameState] = useState<GameState | string>('idle');
  const [gameVersion, setGameVersion] = useState<string | null>(null);
  const [crashReport, setCrashReport] = useState<CrashReport | null>(null);

  /** The first read. A game that starts or runs already (started outside the program) is followed to its end. */
  const loadState = useCallback(() => {
    window.api
      .getGameState()
      .then((s) => {
        setGameState(s);
        if (s !== 'idle') startGameStatePoller(s);
      })
      .catch(() => {});
  }, []);

  const refreshVersion = useCallback(
    () =>
      window.api
        .getGameVersion()
        .then((v) => {
          if (v && v.version) setGameVersion(v.version);
        })
        .catch(() => {}),
    [],
  );

  /** A run ended: the version first (it may have changed with an update), then the analysis of that run's log. */
  const handleExit = useCallback(async () => {
    await refreshVersion();
    try {
      const report = await window.api.analyzeCrash();
      if (crashWorthShowing(report)) setCrashReport(report);
    } catch {
      // nothing to show
    }
  }, [refreshVersion]);

  /**
   * Follows the game-state poller: every new state, and the end of a run. A launch that ends without the game ever
   * seen running ("quick": it died at once, or nothing started) says so; its log is analysed all the same.
   */
  const watch = useCallback(() => {
    window.api.onGameStateChanged((s) => setGameState(s));
    window.api.onGameExited(({ quick }) => {
      if (quick) showToast(t('app.launchNotStarted'), 'error');
      void handleExit();
    });
  }, [handleExit, showToast, t]);

  /** The launch button: only from "idle"; a refused or failed launch is shown as a toast. */
  const launch = useCallback(async () => {
    if (gameState !== 'idle') return;
    try {
      const r = await window.api.launchGame();
      if (r && r.success === false && r.error) showToast(localizeError(r.error), 'error');
    } catch (e) {
      showToast(localizeError(e), 'error');
    }
  }, [gameState, showToast]);

  const closeCrashReport = useCallback(() => setCrashReport(null), []);

  return { gameState, gameVersion, crashReport, closeCrashReport, loadState, refreshVersion, watch, launch };
}
