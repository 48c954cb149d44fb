import { Settings } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { NexusBatch } from '../../hooks/useNexusBatch';
import type { DisplaySettings } from '../../lib/storage';
import type { NoteMap } from '../../lib/types';
import { NexusSettingsSection } from '../nexus/NexusSettingsSection';
import { DisplaySection } from './DisplaySection';
import { LanguageSection } from './LanguageSection';
import { NotesSection } from './NotesSection';

export interface SettingsPageProps {
  displaySettings: DisplaySettings;
  setDisplaySettings: (next: DisplaySettings) => void;
  notes: NoteMap;
  setNotes: (next: NoteMap) => void;
  onModRefresh: () => void;
  /** Check all and Update all, which the frame runs so that they outlive the page. */
  nexusBatch: NexusBatch;
}

/** The Settings page: one card per section. */
export function SettingsPage({ displaySettings, setDisplaySettings, notes, setNotes, onModRefresh, nexusBatch }: SettingsPageProps) {
  const { t } = useTranslation();
  return (
    <div className="h-full overflow-y-auto" data-testid="settings-page">
      <div className="max-w-2xl mx-auto p-6 space-y-5">
        <header className="flex items-center gap-3">
          <div className="w-10 h-10 rounded-xl bg-gray-900 text-white flex items-center justify-center">
            <Settings size={20} />
          </div>
          <div>
            <h1 className="text-xl font-bold text-gray-900">{t('settings.title')}</h1>
            <p className="text-sm text-gray-500">{t('settings.subtitle')}</p>
          </div>
        </header>

        <LanguageSection />
        <NexusSettingsSection batch={nexusBatch} onModRefresh={onModRefresh} />
        <DisplaySection displaySettings={displaySettings} setDisplaySettings={setDisplaySettings} />
        <NotesSection notes={notes} setNotes={setNotes} />

        <p className="text-center text-xs text-gray-400 pb-4">{t('settings.footer')}</p>
      </div>
    </div>
  );
}
