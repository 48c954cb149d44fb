import type { ReactNode } from 'react';

/** One section of the Settings page: a titled card with a tinted header. */
export function SettingsCard({ title, icon, header, children }: { title: string; icon: ReactNode; header: string; children: ReactNode }) {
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
