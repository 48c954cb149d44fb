import { AlertTriangle } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ConfirmRequest } from '../lib/types';

export function ConfirmDialog({ request, onClose }: { request: ConfirmRequest | null; onClose: () => void }) {
  const { t } = useTranslation();
  if (!request) return null;
  const danger = !!request.danger;
  return (
    <div data-testid="confirm-backdrop" className="fixed inset-0 z-50 flex items-center justify-center bg-black/40" onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        className="bg-white rounded-xl shadow-2xl overflow-hidden"
        style={{ width: 420 }}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center gap-3 px-6 pt-6">
          <div
            className={`w-10 h-10 rounded-full flex items-center justify-center shrink-0 ${
              danger ? 'bg-red-100 text-red-600' : 'bg-blue-100 text-blue-600'
            }`}
          >
            <AlertTriangle size={20} />
          </div>
          <h3 className="font-bold text-gray-900">{request.title}</h3>
        </div>
        <div className="px-6 py-4 text-sm text-gray-600 whitespace-pre-wrap break-words">{request.message}</div>
        <div className="flex gap-3 px-6 pb-6">
          <button
            type="button"
            className="flex-1 py-2 rounded-lg text-white text-sm font-medium"
            style={{ backgroundColor: danger ? '#dc2626' : '#111827' }}
            onClick={() => request.onConfirm()}
          >
            {t('common.confirm')}
          </button>
          <button
            type="button"
            className="flex-1 py-2 rounded-lg text-sm font-medium bg-gray-100 text-gray-700 hover:bg-gray-200"
            onClick={onClose}
          >
            {t('common.cancel')}
          </button>
        </div>
      </div>
    </div>
  );
}
