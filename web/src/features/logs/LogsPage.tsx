import { FileText } from 'lucide-react';
import { useTranslation } from 'react-i18next';

// A plain stand-in until the full page exists.
export function LogsPage() {
  const { t } = useTranslation();
  return (
    <div className="h-full p-6 flex items-center gap-3 text-gray-500" data-testid="logs-page">
      <FileText size={20} />
      <span>{t('log.title')}</span>
    </div>
  );
}
