import { FolderOpen, Rocket, Upload } from 'lucide-react';
import { useTranslation } from 'react-i18next';

export function WelcomeScreen({ onChooseGameFolder }: { onChooseGameFolder: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="h-full flex flex-col items-center justify-center p-8 text-center" data-testid="welcome">
      <h2 className="text-2xl font-bold text-gray-900">{t('app.welcomeTitle')}</h2>
      <p className="mt-2 text-sm text-gray-500">{t('app.welcomeSubtitle')}</p>
      <div className="mt-8 grid grid-cols-3 gap-4 w-full max-w-2xl">
        <button
          type="button"
          data-testid="welcome-step1"
          onClick={onChooseGameFolder}
          className="p-5 rounded-xl border-2 border-dashed border-gray-300 bg-white hover:border-gray-900 transition-colors flex flex-col items-center gap-3"
        >
          <span className="w-10 h-10 rounded-full bg-gray-900 text-white flex items-center justify-center">
            <FolderOpen size={18} />
          </span>
          <span className="text-sm font-semibold text-gray-900">{t('app.step1Title')}</span>
          <span className="text-xs text-gray-500">{t('app.step1Desc')}</span>
        </button>
        <div className="p-5 rounded-xl border border-gray-200 bg-white flex flex-col items-center gap-3">
          <span className="w-10 h-10 rounded-full bg-gray-100 text-gray-500 flex items-center justify-center">
            <Upload size={18} />
          </span>
          <span className="text-sm font-semibold text-gray-900">{t('app.step2Title')}</span>
          <span className="text-xs text-gray-500">{t('app.step2DescDrop')}</span>
        </div>
        <div className="p-5 rounded-xl border border-gray-200 bg-white flex flex-col items-center gap-3">
          <span className="w-10 h-10 rounded-full bg-gray-100 text-gray-500 flex items-center justify-center">
            <Rocket size={18} />
          </span>
          <span className="text-sm font-semibold text-gray-900">{t('app.step3Title')}</span>
          <span className="text-xs text-gray-500">{t('app.step3Desc')}</span>
        </div>
      </div>
      <p className="mt-6 text-xs text-gray-400">{t('app.troubleHint')}</p>
    </div>
  );
}
