import { useTranslation } from 'react-i18next';
import type { BatchStatus } from './batchRows';

const TONES: Record<BatchStatus, string> = {
  pending: 'bg-gray-100 text-gray-600',
  scanning: 'bg-blue-100 text-blue-700',
  matched: 'bg-emerald-100 text-emerald-700',
  candidates: 'bg-amber-100 text-amber-700',
  none: 'bg-gray-50 text-gray-400',
  error: 'bg-red-100 text-red-700',
  bound: 'bg-emerald-100 text-emerald-700',
};

/** The state of one row of the batch link dialog; an unknown state shows as pending. */
export function BatchStatusChip({ status }: { status: string }) {
  const { t } = useTranslation();
  const known = (Object.prototype.hasOwnProperty.call(TONES, status) ? status : 'pending') as BatchStatus;
  return (
    <span data-testid="batch-chip" data-status={known} className={`shrink-0 px-2 py-0.5 rounded-full text-[11px] font-medium ${TONES[known]}`}>
      {t(`batchBind.status.${known}`)}
    </span>
  );
}
