import { FileText, HardDrive } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { WelcomeScreen } from '../components/WelcomeScreen';
import type { ModInfo } from '../lib/types';

// Plain stand-ins until the full pages exist.

export function ModsPage({
  mods,
  gamePath,
  onChooseGameFolder,
}: {
  mods: ModInfo[];
  gamePath: string | null;
  onChooseGameFolder: () => void;
}) {
  const { t } = useTranslation();
  if (!gamePath) return <WelcomeScreen onChooseGameFolder={onChooseGameFolder} />;
  return (
    <div className="h-full overflow-y-auto p-6" data-testid="mods-page">
      <h1 className="text-xl font-bold text-gray-900">{t('app.header')}</h1>
      <p className="text-sm text-gray-500 mb-4">
        {t('app.summary', {
          total: mods.length,
          enabled: mods.filter((m) => m.enabled).length,
          disabled: mods.filter((m) => !m.enabled).length,
        })}
      </p>
      {mods.length === 0 ? (
        <p className="text-sm text-gray-500">{t('app.noMods')}</p>
      ) : (
        <ul className="space-y-1">
          {mods.map((m, i) => (
            <li key={m.instanceKey ?? `${m.id ?? ''}-${m.enabled}-${m.folderName}-${i}`} className="text-sm text-gray-700">
              {m.name || m.id || m.folderName}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function SavesPage() {
  const { t } = useTranslation();
  return (
    <div className="h-full p-6 flex items-center gap-3 text-gray-500" data-testid="saves-page">
      <HardDrive size={20} />
      <span>{t('save.title')}</span>
    </div>
  );
}

export function LogsPage() {
  const { t } = useTranslation();
  return (
    <div className="h-full p-6 flex items-center gap-3 text-gray-500" data-testid="logs-page">
      <FileText size={20} />
      <span>{t('log.title')}</span>
    </div>
  );
}
