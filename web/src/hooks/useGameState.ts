import { useCallback, useState } from 'react';
import { localizeError } from '../lib/errors';
import type { CrashReport, GameState } from '../lib/records';
import type { ShowToast } from '../lib/types';

/**
 * The game as the frame knows it: its state (for the launch button), its version (for the sidebar) and the crash
 * report of its last run. The version is asked for here only: at the start and after each run.
 */
export function useGameState(showToast: ShowToast) {
  const [gameState, setGameState] = useState<GameState | string>('idle');
  const [gameVersion, setGameVersion] = useState<string | null>(null);
  const [crashReport, setCrashReport] = useState<CrashReport | null>(null);

  const loadState = useCallback(() => {
    window.api
      .getGameState()
      .then((s) => setGameState(s))
      .catch(() => {});
  }, []);

  const refreshVersion = useCallback(() => {
    window.api
      .getGameVersion()
      .then((v) => {
        if (v && v.version) setGameVersion(v.version);
      })
      .catch(() => {});
  }, []);

  const handleExit = useCallback(async () => {
    refreshVersion();
    try {
      const report = await window.api.analyzeCrash();
      if (report && ((report.issues?.length ?? 0) > 0 || (report.errorCount ?? 0) > 0)) setCrashReport(report);
    } catch {
      // nothing to show
    }
  }, [refreshVersion]);

  /** Follows the game-state poller: every new state, and the end of a run. */
  const watch = useCallback(() => {
    window.api.onGameStateChanged((s) => setGameState(s));
    window.api.onGameExited(() => {
      void handleExit();
    });
  }, [handleExit]);

  const launch = useCallback(async () => {
    try {
      await window.api.launchGame();
    } catch (e) {
      showToast(localizeError(e), 'error');
    }
  }, [showToast]);

  return { gameState, gameVersion, crashReport, loadState, refreshVersion, watch, launch };
}
