import { Loader, Play } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { GameState } from '../../lib/records';
import { HeaderButton } from './HeaderButton';

/** Starts the game; shows the game state and is off while the game starts or runs. */
export function LaunchButton({ gameState, onLaunch }: { gameState: GameState | string; onLaunch: () => void }) {
  const { t } = useTranslation();
  const label = gameState === 'running' ? 'app.running' : gameState === 'launching' ? 'app.launching' : 'app.launch';
  return (
    <HeaderButton
      testId="btn-launch"
      primary
      icon={gameState === 'launching' ? <Loader size={14} className="animate-spin" /> : <Play size={14} />}
      label={t(label)}
      disabled={gameState !== 'idle'}
      onClick={onLaunch}
    />
  );
}
