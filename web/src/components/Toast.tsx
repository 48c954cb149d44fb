import type { ToastState } from '../lib/types';

export function Toast({ toast }: { toast: ToastState | null }) {
  if (!toast) return null;
  const tone =
    toast.type === 'error'
      ? 'bg-red-50 text-red-700 border-red-200'
      : 'bg-emerald-50 text-emerald-700 border-emerald-200';
  return (
    <div
      role="status"
      data-testid="toast"
      data-type={toast.type}
      className={`fixed bottom-6 right-6 z-[60] max-w-md rounded-lg border px-4 py-3 shadow-lg text-sm font-medium ${tone}`}
    >
      {toast.msg}
    </div>
  );
}
