import { Layers, Save, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ProfileSet } from '../../lib/records';
import { HeaderButton } from './HeaderButton';
import type { ProfileActions } from './profileActions';

export interface ProfilesMenuProps {
  profiles: ProfileSet;
  open: boolean;
  setOpen: (open: boolean) => void;
  enabledCount: number;
  actions: ProfileActions;
  profileName: string;
  setProfileName: (name: string) => void;
}

/** The profiles button and its menu: save the current state under a name, apply or delete a saved profile. */
export function ProfilesMenu({ profiles, open, setOpen, enabledCount, actions, profileName, setProfileName }: ProfilesMenuProps) {
  const { t } = useTranslation();
  const saveProfile = async () => {
    if (await actions.saveProfile(profileName)) setProfileName('');
  };
  const names = Object.keys(profiles);

  return (
    <div className="relative">
      <HeaderButton testId="btn-profiles" icon={<Layers size={14} />} label={t('app.profiles')} onClick={() => setOpen(!open)} />
      {open && (
        <>
          <div data-testid="menu-layer" className="fixed inset-0 z-20" onClick={() => setOpen(false)} />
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
            {names.length === 0 ? (
              <div className="text-xs text-gray-400 py-2">{t('app.profilesEmpty')}</div>
            ) : (
              <ul className="space-y-1 max-h-64 overflow-y-auto">
                {names.map((name) => (
                  <li key={name} data-testid="profile-item" className="flex items-center gap-2 px-2 py-1.5 rounded-md hover:bg-gray-50">
                    <div className="flex-1 min-w-0">
                      <div className="text-sm font-medium truncate">{name}</div>
                      <div className="text-xs text-gray-500">
                        {t('app.profileMods', {
                          count: Object.values(profiles[name].snapshot).filter((v) => v === true).length,
                        })}
                      </div>
                    </div>
                    <button
                      type="button"
                      data-testid="profile-apply"
                      onClick={() => actions.applyProfile(name)}
                      className="px-2 py-1 rounded-md text-xs bg-gray-100 hover:bg-gray-200"
                    >
                      {t('common.apply')}
                    </button>
                    <button
                      type="button"
                      data-testid="profile-delete"
                      title={t('common.delete')}
                      onClick={() => void actions.deleteProfile(name)}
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
  );
}
