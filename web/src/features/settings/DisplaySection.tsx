import { Eye } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SettingsCard } from '../../components/SettingsCard';
import { DISPLAY_SWITCHES, isSwitchOn, type DisplaySettings } from '../../lib/storage';
import { ownMap } from '../../lib/values';

/** The switches that say what the mod cards and rows show. */
export function DisplaySection({
  displaySettings,
  setDisplaySettings,
}: {
  displaySettings: DisplaySettings;
  setDisplaySettings: (next: DisplaySettings) => void;
}) {
  const { t } = useTranslation();
  const toggle = (name: string) => {
    const next: DisplaySettings = ownMap(Object.entries(displaySettings));
    next[name] = !isSwitchOn(displaySettings, name);
    setDisplaySettings(next);
  };

  return (
    <SettingsCard title={t('settings.display.section')} icon={<Eye size={16} className="text-gray-500" />} header="bg-gray-50">
      <div className="divide-y divide-gray-100">
        {DISPLAY_SWITCHES.map((name) => {
          const on = isSwitchOn(displaySettings, name);
          return (
            <div key={name} className="flex items-center justify-between gap-4 py-3 first:pt-0 last:pb-0">
              <div>
                <div className="text-sm font-medium text-gray-800">{t(`settings.display.${name}`)}</div>
                <div className="text-xs text-gray-500">{t(`settings.display.${name}Desc`)}</div>
              </div>
              <button
                type="button"
                role="switch"
                aria-checked={on}
                data-testid={`switch-${name}`}
                title={on ? t('settings.display.tipHide') : t('settings.display.tipShow')}
                onClick={() => toggle(name)}
                className={`relative shrink-0 rounded-full transition-colors ${on ? 'bg-emerald-500' : 'bg-gray-200'}`}
                style={{ width: 44, height: 24 }}
              >
                <span
                  className="absolute top-0.5 bg-white rounded-full shadow transition-all"
                  style={{ width: 20, height: 20, left: on ? 22 : 2 }}
                />
              </button>
            </div>
          );
        })}
      </div>
    </SettingsCard>
  );
}
