import { StickyNote } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { BoldText } from '../../components/BoldText';
import { SettingsCard } from '../../components/SettingsCard';
import { confirmBox } from '../../lib/dialogs';
import type { NoteMap } from '../../lib/types';
import { ownMap } from '../../lib/values';

/** How many mods have a note, and clearing them all after the confirm box. */
export function NotesSection({ notes, setNotes }: { notes: NoteMap; setNotes: (next: NoteMap) => void }) {
  const { t } = useTranslation();
  const notesCount = Object.values(notes).filter((v) => typeof v === 'string' && v !== '').length;

  const clearNotes = () => {
    if (confirmBox(t('settings.notes.confirmClear'))) setNotes(ownMap());
  };

  return (
    <SettingsCard title={t('settings.notes.section')} icon={<StickyNote size={16} className="text-amber-500" />} header="bg-gray-50">
      <p className="text-sm text-gray-800" data-testid="notes-summary">
        <BoldText text={t('settings.notes.summary', { count: notesCount })} />
      </p>
      <p className="mt-2 text-xs text-gray-500">
        {t('settings.notes.explainPre')}
        <span className="font-mono">{t('settings.notes.explainExample')}</span>
      </p>
      {notesCount > 0 && (
        <button
          type="button"
          data-testid="clear-notes"
          onClick={clearNotes}
          className="mt-3 px-3 py-1.5 rounded-lg text-sm font-medium bg-red-50 text-red-600 hover:bg-red-100"
        >
          {t('settings.notes.clearAll')}
        </button>
      )}
    </SettingsCard>
  );
}
