import { Check, Loader2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { messageBox } from '../../lib/dialogs';
import { localizeError } from '../../lib/errors';
import type { NxmRegistration } from '../../lib/records';

type Registration = NxmRegistration & { error?: string };

const button = 'px-3 py-1.5 rounded-lg text-xs font-medium disabled:opacity-50';

function StatusIcon({ reg }: { reg: Registration | null }) {
  if (!reg) return <Loader2 size={16} className="animate-spin text-gray-400" />;
  if (reg.points_to_self) return <Check data-testid="nxm-status" data-status="ok" size={16} className="text-emerald-600" />;
  if (reg.registered) return <X data-testid="nxm-status" data-status="wrong" size={16} className="text-amber-500" />;
  return <X data-testid="nxm-status" data-status="none" size={16} className="text-red-600" />;
}

/** Where nxm:// links go on this desktop, the way to point them here again, and a pasted link run by hand. */
export function NxmProtocolBox() {
  const { t } = useTranslation();
  const [reg, setReg] = useState<Registration | null>(null);
  const [busy, setBusy] = useState(false);
  const [link, setLink] = useState('');
  const [dispatching, setDispatching] = useState(false);
  const live = useRef(true);
  // Another program has the scheme: the program leaves it there until the player takes it.
  const heldElsewhere = !!reg && reg.registered && !reg.points_to_self;

  const check = async () => {
    setBusy(true);
    try {
      const r = await window.api.nexusCheckNxmRegistration();
      if (live.current) setReg(r);
    } catch (e) {
      if (live.current) setReg({ registered: false, command: null, points_to_self: false, error: String(e) });
    } finally {
      if (live.current) setBusy(false);
    }
  };

  useEffect(() => {
    live.current = true;
    void check();
    return () => {
      live.current = false;
    };
  }, []);

  const reregister = async () => {
    setBusy(true);
    try {
      await window.api.nexusReregisterNxm();
      const r = await window.api.nexusCheckNxmRegistration();
      setReg(r);
      messageBox(
        r?.points_to_self
          ? t('settings.nexus.nxmRegisterOk')
          : t('settings.nexus.nxmRegisterPartial', { cmd: r?.command || '(unknown)' }),
      );
    } catch (e) {
      messageBox(t('settings.nexus.nxmRegisterFail', { error: localizeError(e) }));
    } finally {
      setBusy(false);
    }
  };

  const run = async () => {
    const text = link.trim();
    // Scheme names are case-insensitive: "NXM://" is a link too.
    if (!/^nxm:\/\//i.test(text)) {
      messageBox(t('settings.nexus.nxmManualPaste'));
      return;
    }
    setDispatching(true);
    try {
      await window.api.nexusDispatchNxm(text);
      setLink('');
    } catch (e) {
      messageBox(t('settings.nexus.callFail', { error: localizeError(e) }));
    } finally {
      setDispatching(false);
    }
  };

  return (
    <div data-testid="nxm-box" className="rounded-lg border border-gray-200 p-3 space-y-2 text-xs">
      <div className="flex items-center gap-2">
        <StatusIcon reg={reg} />
        <span className="flex-1 text-sm font-semibold text-gray-800">{t('settings.nexus.nxmSection')}</span>
        <button
          type="button"
          data-testid="nxm-recheck"
          disabled={busy}
          onClick={() => void check()}
          className={`${button} bg-white border border-gray-300 text-gray-700 hover:bg-gray-50`}
        >
          {t('settings.nexus.nxmRecheck')}
        </button>
      </div>
      {reg &&
        (reg.points_to_self ? (
          <div data-testid="nxm-message" className="text-emerald-700">
            {t('settings.nexus.nxmOk')}
          </div>
        ) : reg.registered ? (
          <div data-testid="nxm-message" className="text-amber-700 space-y-1">
            <div>{t('settings.nexus.nxmWrong')}</div>
            <code className="block font-mono break-all text-gray-700 bg-gray-50 rounded px-2 py-1">{reg.command}</code>
            <div className="text-gray-600">{t('settings.nexus.nxmTakeOverHint')}</div>
          </div>
        ) : (
          <div data-testid="nxm-message" className="text-red-700">
            {t('settings.nexus.nxmNone')}
          </div>
        ))}
      <button
        type="button"
        data-testid="nxm-reregister"
        disabled={busy}
        onClick={() => void reregister()}
        className={`${button} bg-gray-900 text-white hover:bg-gray-800`}
      >
        {busy
          ? t('settings.nexus.nxmManualBusy')
          : heldElsewhere
            ? t('settings.nexus.nxmTakeOver')
            : t('settings.nexus.nxmReregister')}
      </button>
      <div className="pt-2 border-t border-gray-100 space-y-1.5">
        <div className="text-gray-600">
          <b>{t('settings.nexus.nxmManualLabel')}</b> {t('settings.nexus.nxmManualHint')}
        </div>
        <div className="flex gap-2">
          <input
            data-testid="nxm-link"
            value={link}
            placeholder="nxm://ashenlattice/mods/47/files/123?key=...&expires=..."
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => setLink(e.target.value)}
            className="flex-1 min-w-0 border border-gray-300 rounded-lg px-2 py-1.5 font-mono bg-white"
          />
          <button
            type="button"
            data-testid="nxm-run"
            disabled={dispatching || !link.trim()}
            onClick={() => void run()}
            className={`${button} bg-gray-900 text-white hover:bg-gray-800`}
          >
            {dispatching ? t('settings.nexus.nxmManualBusy') : t('settings.nexus.nxmManualExec')}
          </button>
        </div>
        <div className="text-gray-400">{t('settings.nexus.nxmManualNote')}</div>
      </div>
    </div>
  );
}
