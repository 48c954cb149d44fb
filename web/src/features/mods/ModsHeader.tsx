import { Download, RefreshCw, UserPlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { GameState, ProfileSet } from '../../lib/records';
import { HeaderButton } from './HeaderButton';
import { LaunchButton } from './LaunchButton';
import type { ProfileActions } from './profileActions';
import { ProfilesMenu } from './ProfilesMenu';

export interface ModsHeaderProps {
  total: number;
  enabledCount: number;
  unmanagedCount: number;
  busy: boolean;
  checkingUpdates: boolean;
  gameState: GameState | string;
  profiles: ProfileSet;
  profilesMenuOpen: boolean;
  setProfilesMenuOpen: (open: boolean) => void;
  profileActions: ProfileActions;
  profileName: string;
  setProfileName: (name: string) => void;
  onCheckUpdates: () => void;
  onInstall: () => void;
  onAdoptUnmanaged: () => void;
  onRefresh: () => void;
  onLaunch: () => void;
}

/** The page title with the counts, and the buttons beside it. */
export function ModsHeader(p: ModsHeaderProps) {
  const { t } = useTranslation();
  return (
    <div className="flex items-start justify-between gap-4">
      <div className="min-w-0">
        <h1 className="text-xl font-bold text-gray-900">{t('app.header')}</h1>
        <p data-testid="summary" className="text-sm text-gray-500 whitespace-nowrap">
          {t('app.summary', { total: p.total, enabled: p.enabledCount, disabled: p.total - p.enabledCount })}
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
        <HeaderButton testId="btn-install" icon={<Download size={14} />} label={t('app.install')} onClick={p.onInstall} />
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
        <ProfilesMenu
          profiles={p.profiles}
          open={p.profilesMenuOpen}
          setOpen={p.setProfilesMenuOpen}
          enabledCount={p.enabledCount}
          actions={p.profileActions}
          profileName={p.profileName}
          setProfileName={p.setProfileName}
        />
        <LaunchButton gameState={p.gameState} onLaunch={p.onLaunch} />
      </div>
    </div>
  );
}
