import { Download, Loader } from 'lucide-react';
import { useTranslation } from 'react-i18next';

export function LoadingOverlay() {
  const { t } = useTranslation();
  return (
    <div data-testid="loading-overlay" className="absolute inset-0 z-30 bg-white/80 flex flex-col items-center justify-center gap-3">
      <Loader size={40} className="animate-spin text-gray-700" />
      <div className="text-sm font-semibold text-gray-800">{t('app.loadingMods')}</div>
      <div className="text-xs text-gray-500">{t('app.loadingModsHint')}</div>
    </div>
  );
}

export function DropOverlay() {
  const { t } = useTranslation();
  return (
    <div data-testid="drop-overlay" className="fixed inset-0 z-40 pointer-events-none bg-blue-500/10 flex items-center justify-center">
      <div className="bg-white rounded-2xl shadow-xl px-10 py-8 flex flex-col items-center gap-3 border-2 border-dashed border-blue-400">
        <Download size={40} className="text-blue-500" />
        <div className="text-sm font-semibold text-gray-800">{t('app.dropToInstall')}</div>
      </div>
    </div>
  );
}

/** The window waits to close until the installation under way has finished or rolled back. */
export function ClosingOverlay() {
  const { t } = useTranslation();
  return (
    <div data-testid="closing-overlay" role="alertdialog" aria-live="assertive" className="fixed inset-0 z-50 bg-white/85 flex flex-col items-center justify-center gap-3">
      <Loader size={40} className="animate-spin text-gray-700" />
      <div className="text-sm font-semibold text-gray-800">{t('app.closingAfterInstall')}</div>
      <div className="text-xs text-gray-500">{t('app.closingAfterInstallHint')}</div>
    </div>
  );
}
