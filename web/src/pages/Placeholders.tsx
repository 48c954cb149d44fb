import { FileText, HardDrive } from 'lucide-react';
import { useTranslation } from 'react-i18next';

// Plain stand-ins until the full pages exist.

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
