import { Languages } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SettingsCard } from '../../components/SettingsCard';
import { changeLanguage, webViewLanguage } from '../../i18n';

/** The interface language: a stored choice, or the system's language when the choice is "follow the system". */
export function LanguageSection() {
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

  return (
    <SettingsCard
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
    </SettingsCard>
  );
}
