import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { confirmBox } from '../../lib/dialogs';
import { localizeError } from '../../lib/errors';
import { loadIgnoredUpdates, latestVersionKey, saveIgnoredUpdates } from '../../lib/ignoredUpdates';
import { NEXUS_SITE } from '../../lib/nexusSite';
import type { ModInfo, SearchHit } from '../../lib/records';
import { parseNexusInput } from './nexusInput';
import { NexusBoundView } from './NexusBoundView';
import { NexusLinkForm } from './NexusLinkForm';
import { useUpdateStage } from './useUpdateStage';

export interface NexusPanelProps {
  /** The mod shown in the detail panel. */
  mod: ModInfo;
  /** Rescans the mod list; the panel redraws from the new entry. */
  onChange: () => Promise<void> | void;
  /** Shows an error text (already in the user's language). */
  onError: (message: string) => void;
}

/** The Nexus section of the detail panel. Everything it holds starts afresh for another installed copy. */
export function NexusPanel(props: NexusPanelProps) {
  return <NexusSection key={props.mod.instanceKey ?? ''} {...props} />;
}

function NexusSection({ mod, onChange, onError }: NexusPanelProps) {
  const { t } = useTranslation();
  // the newest callbacks, whatever render started the work
  const latest = useRef({ onChange, onError });
  latest.current = { onChange, onError };
  const refresh = () => Promise.resolve(latest.current.onChange());
  const fail = (e: unknown) => latest.current.onError(localizeError(e));

  const instanceKey = mod.instanceKey ?? '';
  const [busy, setBusy] = useState(false);
  const [manual, setManual] = useState(false);
  const [pasted, setPasted] = useState('');
  const [query, setQuery] = useState(mod.name ?? '');
  const [results, setResults] = useState<SearchHit[] | null>(null);
  const [searching, setSearching] = useState(false);
  const [stage, setStage] = useUpdateStage(mod.instanceKey, refresh);
  const api = () => window.api;

  /** Runs one busy step; its rejection is shown. */
  const busyStep = async (step: () => Promise<void>) => {
    setBusy(true);
    try {
      await step();
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const bind = (modId: number, domain: string | null) =>
    busyStep(async () => {
      const r = await api().nexusBindMod(instanceKey, modId, domain);
      if (r?.ok) {
        setManual(false);
        await refresh();
      } else {
        fail(r?.error);
      }
    });

  const bindPasted = () => {
    const target = parseNexusInput(pasted);
    if (!target) {
      latest.current.onError(t('nexus.parseFail'));
      return;
    }
    void bind(target.modId, target.domain);
  };

  const search = async () => {
    const q = query.trim();
    if (!q) return;
    setSearching(true);
    try {
      const hits = await api().nexusSearch(q);
      setResults(Array.isArray(hits) ? hits : []);
    } catch (e) {
      fail(e);
      setResults([]);
    } finally {
      setSearching(false);
    }
  };

  const autoMatch = () =>
    busyStep(async () => {
      const r = await api().nexusAutoBind(instanceKey);
      if (r?.ok) {
        await refresh();
      } else if (Array.isArray(r?.candidates) && r.candidates.length > 0) {
        setResults(r.candidates);
        setManual(true);
      } else {
        latest.current.onError(t('nexus.autoBindFail'));
      }
    });

  const updateNow = async () => {
    setStage({ stage: 'waiting' });
    try {
      await api().nexusRequestUpdate(instanceKey);
    } catch (e) {
      setStage({ stage: 'error', error: String(e) });
      fail(e);
    }
  };

  const cancelUpdate = () => {
    api()
      .nexusCancelPending(instanceKey)
      .catch(() => {});
    setStage(null);
  };

  const setIgnored = (ignore: boolean) => {
    const modId = mod.nexus?.modId;
    if (modId !== undefined && modId !== null) {
      const ignored = loadIgnoredUpdates();
      if (ignore) ignored[String(modId)] = latestVersionKey(mod.nexus);
      else delete ignored[String(modId)];
      saveIgnoredUpdates(ignored);
    }
    void refresh().catch(() => {});
  };

  const checkUpdate = () =>
    busyStep(async () => {
      const r = await api().nexusRefreshOne(instanceKey);
      if (r?.ok) await refresh();
      else fail(r?.error);
    });

  const unlink = () => {
    if (!confirmBox(t('nexus.confirmUnbind'))) return;
    void busyStep(async () => {
      await api().nexusUnbindMod(instanceKey);
      await refresh();
    });
  };

  if (!mod.nexus) {
    return (
      <NexusLinkForm
        busy={busy}
        manual={manual}
        pasted={pasted}
        query={query}
        results={results}
        searching={searching}
        unreadableSidecar={mod.unreadableSidecar}
        onOpenManual={() => setManual(true)}
        onAutoMatch={() => void autoMatch()}
        onPastedChange={setPasted}
        onBindPasted={bindPasted}
        onQueryChange={setQuery}
        onSearch={() => void search()}
        onPick={(hit) => void bind(hit.modId, null)}
        onCancel={() => {
          setManual(false);
          setResults(null);
        }}
      />
    );
  }

  const { domain, modId } = mod.nexus;
  return (
    <NexusBoundView
      mod={mod}
      binding={mod.nexus}
      busy={busy}
      stage={stage}
      onUpdateNow={() => void updateNow()}
      onIgnore={() => setIgnored(true)}
      onRestore={() => setIgnored(false)}
      onCancelUpdate={cancelUpdate}
      onOpenPage={() => {
        api()
          .openUrl(`${NEXUS_SITE}/${domain}/mods/${modId}`)
          .catch(() => {});
      }}
      onCheckUpdate={() => void checkUpdate()}
      onUnlink={unlink}
    />
  );
}
