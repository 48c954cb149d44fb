import { Loader, Play } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { GameState } from '../../lib/records';

const LOOKS = {
  idle: { tone: 'bg-green-600 border-green-600 hover:bg-green-500 hover:border-green-500', label: 'app.launch' },
  launching: { tone: 'bg-amber-500 border-amber-500 cursor-wait', label: 'app.launching' },
  running: { tone: 'bg-blue-600 border-blue-600 cursor-default', label: 'app.running' },
} as const;

/** Starts the game; shows the game state and is off while the game starts or runs. */
export function LaunchButton({ gameState, onLaunch }: { gameState: GameState | string; onLaunch: () => void }) {
  const { t } = useTranslation();
  const state: GameState = gameState === 'launching' || gameState === 'running' ? gameState : 'idle';
  const look = LOOKS[state];
  return (
    <button
      type="button"
      data-testid="btn-launch"
      data-state={state}
      disabled={gameState !== 'idle'}
      onClick={onLaunch}
      className={`inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium border text-white transition-colors ${look.tone}`}
    >
      {state === 'launching' ? (
        <Loader size={14} className="animate-spin" />
      ) : state === 'running' ? (
        <span data-testid="launch-running-dot" className="w-2 h-2 rounded-full bg-white animate-pulse" />
      ) : (
        <Play size={14} />
      )}
      <span>{t(look.label)}</span>
    </button>
  );
}
