import { Globe, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SettingsCard } from '../../components/SettingsCard';
import type { NexusBatch } from '../../hooks/useNexusBatch';
import { currentLanguage } from '../../i18n';
import { confirmBox, messageBox } from '../../lib/dialogs';
import { localizeBackendText } from '../../lib/backendMessages';
import { localizeError } from '../../lib/errors';
import { NEXUS_GAME_DOMAIN } from '../../lib/nexusSite';
import type { NexusConfigInfo } from '../../lib/records';
import { ApiKeyArea } from './ApiKeyArea';
import { BatchLinkDialog } from './BatchLinkDialog';
import { limitFromText, shownLimit } from './nexusSettings';
import { NxmProtocolBox } from './NxmProtocolBox';

type Migration =
  | { status: 'running' }
  | { status: 'done'; migrated: number; removed: number; failed: number; at: number }
  | { status: 'error'; error: string; at: number };

const START_CONFIG: NexusConfigInfo = { hasKey: false, keyPreview: null, domain: NEXUS_GAME_DOMAIN, maxConcurrentDownloads: 2 };
const button = 'inline-flex items-center justify-center gap-1.5 px-3 py-2 rounded-lg text-sm font-medium disabled:opacity-50';
const count = (n: unknown) => (typeof n === 'number' ? n : 0);

/** The Nexus Mods card of the Settings page: the API key, the download limit and the batch operations. */
export function NexusSettingsSection({ batch, onModRefresh }: { batch: NexusBatch; onModRefresh: () => void }) {
  const { t } = useTranslation();
  const [config, setConfig] = useState<NexusConfigInfo>(START_CONFIG);
  const [limitText, setLimitText] = useState('2');
  const [batchOpen, setBatchOpen] = useState(false);
  const [migrating, setMigrating] = useState(false);
  const [migration, setMigration] = useState<Migration | null>(null);
  const live = useRef(true);

  const readConfig = async () => {
    try {
      const c = await window.api.getNexusConfig();
      if (live.current && c) setConfig(c);
      return c;
    } catch {
      return null; // the defaults stay
    }
  };

  useEffect(() => {
    live.current = true;
    void readConfig().then((c) => {
      if (live.current && c) setLimitText(String(shownLimit(c)));
    });
    return () => {
      live.current = false;
    };
  }, []);

  const storeLimit = async (input: HTMLInputElement) => {
    // a number box holding letters reports an empty value, which would read as 0
    const value = limitFromText(input.validity?.badInput ? 'NaN' : input.value);
    setLimitText(String(value));
    try {
      await window.api.setNexusMaxConcurrentDownloads(value);
    } catch {
      // the back end answers nothing else
    }
    const c = await readConfig();
    if (live.current) setLimitText(String(c?.maxConcurrentDownloads || value));
  };

  const migrate = async () => {
    if (!confirmBox(t('settings.nexus.confirmMigrateLegacySidecars'))) return;
    setMigrating(true);
    setMigration({ status: 'running' });
    try {
      const r = await window.api.migrateLegacyNexusSidecars();
      const done = { migrated: count(r?.migrated), removed: count(r?.removedLegacy), failed: count(r?.failed) };
      setMigration({ status: 'done', ...done, at: Date.now() });
      let text = t('settings.nexus.migrateLegacySidecarsDone', done);
      if (done.failed > 0) {
        const errors = (Array.isArray(r?.errors) ? r.errors : []).slice(0, 3).map((e) => localizeBackendText(String(e))).join(' | ') || '-';
        text += `\n${t('settings.nexus.migrateLegacySidecarsFailedDetails', { errors })}`;
      }
      messageBox(text);
      onModRefresh();
    } catch (e) {
      const error = localizeError(e);
      setMigration({ status: 'error', error, at: Date.now() });
      messageBox(t('settings.nexus.migrateLegacySidecarsFail', { error }));
    } finally {
      setMigrating(false);
    }
  };

  const noKey = !config.hasKey;
  const updating = batch.updating !== null;
  const timeOf = (at: number) => new Date(at).toLocaleTimeString(currentLanguage());

  return (
    <SettingsCard title={t('settings.nexus.section')} icon={<Globe size={16} className="text-orange-500" />} header="bg-gradient-to-r from-orange-50 to-amber-50">
      <div className="space-y-5" data-testid="nexus-settings">
        <ApiKeyArea config={config} onChanged={async () => {
            await readConfig();
          }} />

        <div className="flex items-center justify-between gap-4">
          <div>
            <div className="text-sm font-medium text-gray-800">{t('settings.nexus.maxConcurrentLabel')}</div>
            <div className="text-xs text-gray-500">{t('settings.nexus.maxConcurrentHint')}</div>
          </div>
          <input
            data-testid="nexus-limit"
            type="number"
            min={1}
            max={8}
            step={1}
            value={limitText}
            onChange={(e) => setLimitText(e.target.value)}
            onBlur={(e) => void storeLimit(e.currentTarget)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void storeLimit(e.currentTarget);
            }}
            className="w-20 border border-gray-300 rounded-lg px-2 py-1.5 text-sm bg-white"
          />
        </div>

        <div className="space-y-2">
          <div className="text-xs font-semibold uppercase tracking-wider text-gray-500">{t('settings.nexus.batchHeader')}</div>
          <div className="grid grid-cols-2 gap-2">
            <button
              type="button"
              data-testid="nexus-check-all"
              disabled={batch.checking || noKey || updating}
              onClick={() => void batch.checkAll()}
              className={`${button} bg-gray-900 text-white hover:bg-gray-800`}
            >
              {batch.checking && <Loader2 size={14} className="animate-spin" />}
              {t('settings.nexus.checkAll')}
            </button>
            <button
              type="button"
              data-testid="nexus-batch-bind"
              disabled={noKey || updating}
              onClick={() => setBatchOpen(true)}
              className={`${button} bg-orange-500 text-white hover:bg-orange-600`}
            >
              {t('settings.nexus.batchBindNexus')}
            </button>
            <button
              type="button"
              data-testid="nexus-update-all"
              disabled={batch.checking || noKey || updating}
              onClick={() => void batch.updateAll()}
              className={`${button} col-span-2 bg-emerald-600 text-white hover:bg-emerald-700`}
            >
              {updating && <Loader2 size={14} className="animate-spin" />}
              {batch.updating
                ? t('settings.nexus.updateAllRunning', { cur: batch.updating.current, total: batch.updating.total, name: batch.updating.currentName })
                : t('settings.nexus.updateAllIdle')}
            </button>
          </div>
          {batch.checking && batch.progress && (
            <div data-testid="nexus-refreshing" className="text-xs text-gray-600">
              {t('settings.nexus.refreshing', { cur: batch.progress.current, total: batch.progress.total, name: batch.progress.name ?? '' })}
            </div>
          )}
          <button
            type="button"
            data-testid="nexus-migrate"
            disabled={migrating || batch.checking || updating}
            onClick={() => void migrate()}
            className={`${button} w-full bg-white border border-gray-300 text-gray-700 hover:bg-gray-50`}
          >
            {migrating && <Loader2 size={14} className="animate-spin" />}
            {t('settings.nexus.migrateLegacySidecars')}
          </button>
          {migration && (
            <div data-testid="nexus-migration" className={`text-xs ${migration.status === 'error' ? 'text-red-600' : 'text-gray-500'}`}>
              {migration.status === 'running'
                ? t('settings.nexus.migrateLegacySidecarsRunning')
                : migration.status === 'done'
                  ? t('settings.nexus.migrateLegacySidecarsInlineDone', { ...migration, at: timeOf(migration.at) })
                  : t('settings.nexus.migrateLegacySidecarsInlineFail', { error: migration.error, at: timeOf(migration.at) })}
            </div>
          )}
          {noKey && (
            <div data-testid="nexus-need-key" className="text-xs text-amber-700">
              {t('settings.nexus.needKeyForBatch')}
            </div>
          )}
        </div>

        <p className="text-xs text-gray-500">
          {t('settings.nexus.nxmHint1')}
          <code className="px-1 rounded bg-gray-100 font-mono">nxm://</code>
          {t('settings.nexus.nxmHint2')}
          <b>{t('settings.nexus.nxmHintBtn')}</b>
          {t('settings.nexus.nxmHintEnd')}
        </p>
        <NxmProtocolBox />
        <div className="text-xs text-gray-500">
          Game domain: <span data-testid="nexus-domain" className="font-mono text-gray-700">{config.domain}</span>
        </div>
      </div>
      <BatchLinkDialog open={batchOpen} onClose={() => setBatchOpen(false)} onCompleted={onModRefresh} />
    </SettingsCard>
  );
}
