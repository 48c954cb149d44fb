import { BellOff, ExternalLink, Link2, Loader2, RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ModInfo, NexusBinding } from '../../lib/records';
import { StageBox } from './StageBox';
import type { UpdateStage } from './useUpdateStage';

export interface NexusBoundViewProps {
  mod: ModInfo;
  binding: NexusBinding;
  busy: boolean;
  stage: UpdateStage | null;
  onUpdateNow: () => void;
  onIgnore: () => void;
  onRestore: () => void;
  onCancelUpdate: () => void;
  onOpenPage: () => void;
  onCheckUpdate: () => void;
  onUnlink: () => void;
}

const button = 'inline-flex items-center justify-center gap-1.5 px-3 py-1.5 rounded-lg text-xs font-medium disabled:opacity-50';

/** A bound mod's Nexus page data, its update state and the actions on the binding. */
export function NexusBoundView(p: NexusBoundViewProps) {
  const { t } = useTranslation();
  const { binding } = p;
  const cache = binding.cache;
  const latest = cache?.latestVersion || cache?.version;
  return (
    <section data-testid="nexus-panel" data-bound="true" className="shrink-0 rounded-xl border border-orange-200 overflow-hidden">
      <div className="flex items-center gap-2 px-3 py-2 bg-orange-50 border-b border-orange-100 text-sm font-semibold text-orange-800">
        <Link2 size={16} />
        <span className="flex-1">Nexus Mods</span>
        <span data-testid="nexus-mod-id" className="text-xs font-mono text-orange-600">
          #{binding.modId}
        </span>
      </div>
      <div className="p-3 space-y-2 text-xs">
        {cache?.pictureUrl && (
          <img
            src={cache.pictureUrl}
            alt=""
            className="w-full h-28 object-cover rounded-lg bg-gray-100"
            onError={(e) => {
              e.currentTarget.style.display = 'none';
            }}
          />
        )}
        <div className="text-gray-600">
          {t('nexus.latestVersion')}: <span data-testid="nexus-latest" className="font-medium text-gray-900">{cache?.version || '—'}</span>
        </div>
        {binding.updateAvailable === true && (
          <div data-testid="nexus-new-version" className="text-emerald-700 font-medium">
            {t('nexus.newAvailable', { local: p.mod.version || '?', remote: latest })}
          </div>
        )}
        {binding.updateAvailable === true && !p.stage && (
          <div className="flex gap-2">
            <button type="button" data-testid="nexus-update-now" onClick={p.onUpdateNow} className={`${button} flex-1 bg-emerald-600 text-white hover:bg-emerald-700`}>
              {t('nexus.updateNow')}
            </button>
            <button
              type="button"
              data-testid="nexus-ignore"
              title={t('nexus.ignoreVersionTitle')}
              onClick={p.onIgnore}
              className={`${button} bg-gray-100 text-gray-700 hover:bg-gray-200`}
            >
              {t('nexus.ignoreVersion')}
            </button>
          </div>
        )}
        {binding.updateAvailable !== true && binding.ignoredUpdate === true && (
          <div data-testid="nexus-ignored" className="flex items-center gap-1.5 text-gray-500">
            <BellOff size={14} />
            <span>{t('nexus.ignored', { version: latest })}</span>
            <button type="button" data-testid="nexus-restore" onClick={p.onRestore} className="ml-auto text-blue-600 hover:underline">
              {t('nexus.restoreReminder')}
            </button>
          </div>
        )}
        {p.stage && <StageBox stage={p.stage} onCancel={p.onCancelUpdate} />}
        <div className="flex gap-2">
          <button type="button" data-testid="nexus-open-page" onClick={p.onOpenPage} className={`${button} flex-1 bg-white border border-gray-300 text-gray-700 hover:bg-gray-50`}>
            <ExternalLink size={14} />
            {t('nexus.openPage')}
          </button>
          <button
            type="button"
            data-testid="nexus-check-update"
            disabled={p.busy}
            onClick={p.onCheckUpdate}
            className={`${button} flex-1 bg-white border border-gray-300 text-gray-700 hover:bg-gray-50`}
          >
            {p.busy ? <Loader2 size={14} className="animate-spin" /> : <RefreshCw size={14} />}
            {t('nexus.checkUpdate')}
          </button>
        </div>
        <button type="button" data-testid="nexus-unlink" disabled={p.busy} onClick={p.onUnlink} className="text-xs text-red-600 hover:underline disabled:opacity-50">
          {t('nexus.unbind')}
        </button>
      </div>
    </section>
  );
}
