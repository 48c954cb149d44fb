import { CheckCircle2, Rocket, Upload } from 'lucide-react';
import { useTranslation } from 'react-i18next';

/** The grid view of a game folder without mods: the first step is done, the second tile installs. */
export function GameDetectedGuide({ onInstall }: { onInstall: () => void }) {
  const { t } = useTranslation();
  return (
    <div data-testid="game-detected" className="flex flex-col items-center py-12 text-center">
      <h2 className="text-xl font-bold text-gray-900">{t('app.gameDetectedTitle')}</h2>
      <p className="mt-1 text-sm text-gray-500">{t('app.gameDetectedSubtitle')}</p>
      <div className="mt-6 grid grid-cols-3 gap-4 w-full max-w-2xl">
        <div className="p-5 rounded-xl border border-emerald-200 bg-emerald-50 flex flex-col items-center gap-2">
          <CheckCircle2 size={22} className="text-emerald-600" />
          <span className="text-sm font-semibold">{t('app.step1Done')}</span>
          <span className="text-xs text-gray-500">{t('app.step1DoneDesc')}</span>
        </div>
        <button
          type="button"
          data-testid="guide-install"
          onClick={onInstall}
          className="p-5 rounded-xl border-2 border-dashed border-gray-300 bg-white hover:border-gray-900 flex flex-col items-center gap-2"
        >
          <Upload size={22} className="text-gray-700" />
          <span className="text-sm font-semibold">{t('app.step2Title')}</span>
          <span className="text-xs text-gray-500">{t('app.step2DescChoose')}</span>
        </button>
        <div className="p-5 rounded-xl border border-gray-200 bg-white flex flex-col items-center gap-2">
          <Rocket size={22} className="text-gray-500" />
          <span className="text-sm font-semibold">{t('app.step3Title')}</span>
          <span className="text-xs text-gray-500">{t('app.step3Desc')}</span>
        </div>
      </div>
      <p className="mt-6 text-xs text-gray-400">{t('app.formatHint')}</p>
    </div>
  );
}
