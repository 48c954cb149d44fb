import { Eye, Languages, Settings, StickyNote } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { BoldText } from '../components/BoldText';
import { changeLanguage, webViewLanguage } from '../i18n';
import { confirmBox } from '../lib/dialogs';
import { DISPLAY_SWITCHES, isSwitchOn, ownMap, type DisplaySettings } from '../lib/storage';
import type { NoteMap } from '../lib/types';

export interface SettingsPageProps {
  displaySettings: DisplaySettings;
  setDisplaySettings: (next: DisplaySettings) => void;
  notes: NoteMap;
  setNotes: (next: NoteMap) => void;
  onModRefresh: () => void;
}

function Card({ title, icon, header, children }: { title: string; icon: ReactNode; header: string; children: ReactNode }) {
  return (
    <section className="bg-white border border-gray-200 rounded-xl overflow-hidden">
      <div className={`px-5 py-3 flex items-center gap-2 border-b border-gray-100 ${header}`}>
        {icon}
        <h2 className="text-xs font-semibold uppercase tracking-wider text-gray-600">{title}</h2>
      </div>
      <div className="p-5">{children}</div>
    </section>
  );
}

export function SettingsPage({ displaySettings, setDisplaySettings, notes, setNotes }: SettingsPageProps) {
  const { t } = useTranslation();
  const [language, setLanguage] = useState('');

  useEffect(() => {
    let live = true;
    window.api
      .getLanguage()
      .then((v: unknown) => {
        if (live) setLanguage(typeof v === 'string' ? v : '');
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const chooseLanguage = async (value: string) => {
    setLanguage(value);
    try {
      await window.api.setLanguage(value || null);
    } catch {
      // the interface still switches
    }
    if (value) {
      await changeLanguage(value);
      return;
    }
    let target: string;
    try {
      const locale: unknown = await window.api.getSystemLocale();
      target = (typeof locale === 'string' && locale) || webViewLanguage() || 'en-US';
    } catch {
      target = webViewLanguage() || 'en-US';
    }
    await changeLanguage(target);
  };

  const toggle = (name: string) => {
    const next: DisplaySettings = ownMap(Object.entries(displaySettings));
    next[name] = !isSwitchOn(displaySettings, name);
    setDisplaySettings(next);
  };

  const notesCount = Object.values(notes).filter((v) => typeof v === 'string' && v !== '').length;

  const clearNotes = () => {
    if (confirmBox(t('settings.notes.confirmClear'))) setNotes(ownMap());
  };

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

        <Card
          title={t('settings.language.section')}
          icon={<Languages size={16} className="text-blue-600" />}
          header="bg-gradient-to-r from-blue-50 to-indigo-50"
        >
          <label className="flex items-center justify-between gap-4">
            <span className="text-sm font-medium text-gray-800">{t('settings.language.label')}</span>
            <select
              data-testid="language-select"
              value={language}
              onChange={(e) => {
                void chooseLanguage(e.target.value);
              }}
              className="border border-gray-300 rounded-lg px-3 py-1.5 text-sm bg-white"
            >
              <option value="">{t('settings.language.followSystem')}</option>
              <option value="zh-CN">{t('settings.language.zhCN')}</option>
              <option value="en-US">{t('settings.language.enUS')}</option>
            </select>
          </label>
        </Card>

        <Card title={t('settings.display.section')} icon={<Eye size={16} className="text-gray-500" />} header="bg-gray-50">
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
        </Card>

        <Card title={t('settings.notes.section')} icon={<StickyNote size={16} className="text-amber-500" />} header="bg-gray-50">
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
        </Card>

        <p className="text-center text-xs text-gray-400 pb-4">{t('settings.footer')}</p>
      </div>
    </div>
  );
}
