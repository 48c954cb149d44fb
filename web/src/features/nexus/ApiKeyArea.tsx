import { Eye, EyeOff, Loader2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { confirmBox, messageBox } from '../../lib/dialogs';
import { localizeError } from '../../lib/errors';
import { NEXUS_SITE } from '../../lib/nexusSite';
import type { NexusConfigInfo, ValidateResult } from '../../lib/records';

type Validation = Partial<ValidateResult> & { ok: boolean };

const button = 'inline-flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm font-medium disabled:opacity-50';

/** The quota line of a validation: each figure "?" while unknown. */
function quotaValues(v: Validation) {
  const q = v.rateLimit;
  const shown = (n: number | null | undefined) => (typeof n === 'number' ? n : '?');
  return {
    dayRem: shown(q?.dailyRemaining),
    dayLim: shown(q?.dailyLimit),
    hourRem: shown(q?.hourlyRemaining),
    hourLim: shown(q?.hourlyLimit),
  };
}

/**
 * The API key: with one stored, its preview with Validate and Clear; without, a password box to paste one. The
 * typed key goes to the back end once and is forgotten; the page only ever sees the preview.
 */
export function ApiKeyArea({ config, onChanged }: { config: NexusConfigInfo; onChanged: () => Promise<void> }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState('');
  const [visible, setVisible] = useState(false);
  const [validating, setValidating] = useState(false);
  const [result, setResult] = useState<Validation | null>(null);

  const save = async () => {
    const key = typed.trim();
    if (!key) return;
    try {
      await window.api.setNexusKey(key);
    } catch (e) {
      messageBox(localizeError(e));
      return;
    }
    setTyped('');
    setVisible(false);
    setResult(null);
    await onChanged();
  };

  const clear = async () => {
    if (!confirmBox(t('settings.nexus.confirmClearKey'))) return;
    try {
      await window.api.setNexusKey('');
    } catch (e) {
      messageBox(localizeError(e));
    }
    setResult(null);
    await onChanged();
  };

  const validate = async () => {
    setValidating(true);
    setResult(null);
    try {
      setResult((await window.api.nexusValidateKey()) ?? { ok: false });
    } catch (e) {
      setResult({ ok: false, error: String(e) });
    } finally {
      setValidating(false);
    }
  };

  return (
    <div className="space-y-3">
      <div>
        <h3 className="text-sm font-semibold text-gray-800">Personal API Key</h3>
        <p className="mt-1 text-xs text-gray-500">
          {t('settings.nexus.intro')}{' '}
          <button
            type="button"
            data-testid="nexus-key-page"
            onClick={() => void window.api.openUrl(`${NEXUS_SITE}/users/myaccount?tab=api`).catch(() => {})}
            className="text-blue-600 hover:underline"
          >
            {t('settings.nexus.openPage')}
          </button>
        </p>
      </div>
      {config.hasKey ? (
        <div className="flex items-center gap-2">
          <code data-testid="nexus-key-preview" className="flex-1 min-w-0 truncate px-3 py-1.5 rounded-lg bg-gray-100 font-mono text-sm text-gray-700">
            {config.keyPreview}
          </code>
          <button type="button" data-testid="nexus-validate" disabled={validating} onClick={() => void validate()} className={`${button} bg-gray-900 text-white hover:bg-gray-800`}>
            {validating && <Loader2 size={14} className="animate-spin" />}
            {t('settings.nexus.validate')}
          </button>
          <button type="button" data-testid="nexus-clear" onClick={() => void clear()} className={`${button} bg-red-50 text-red-600 hover:bg-red-100`}>
            {t('settings.nexus.clear')}
          </button>
        </div>
      ) : (
        <div className="flex items-center gap-2">
          <div className="relative flex-1 min-w-0">
            <input
              data-testid="nexus-key-input"
              type={visible ? 'text' : 'password'}
              value={typed}
              placeholder={t('settings.nexus.placeholder')}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              onChange={(e) => setTyped(e.target.value)}
              className="w-full border border-gray-300 rounded-lg pl-3 pr-9 py-1.5 text-sm font-mono bg-white"
            />
            <button
              type="button"
              data-testid="nexus-key-eye"
              aria-pressed={visible}
              onClick={() => setVisible((v) => !v)}
              className="absolute right-2 top-1/2 -translate-y-1/2 text-gray-400 hover:text-gray-700"
            >
              {visible ? <EyeOff size={16} /> : <Eye size={16} />}
            </button>
          </div>
          <button type="button" data-testid="nexus-key-save" disabled={!typed.trim()} onClick={() => void save()} className={`${button} bg-gray-900 text-white hover:bg-gray-800`}>
            {t('settings.nexus.save')}
          </button>
        </div>
      )}
      {result &&
        (result.ok ? (
          <div data-testid="nexus-validation" data-ok="true" className="rounded-lg border border-emerald-200 bg-emerald-50 px-3 py-2 text-sm text-emerald-800">
            <div>
              {t('settings.nexus.loggedIn')}: <b>{result.username}</b>
              {result.isPremium ? t('settings.nexus.premium') : ''}
            </div>
            {result.rateLimit && <div className="text-xs mt-1">{t('settings.nexus.quota', quotaValues(result))}</div>}
          </div>
        ) : (
          <div data-testid="nexus-validation" data-ok="false" className="rounded-lg border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700 break-words">
            {result.error ? t('settings.nexus.validateFail', { error: localizeError(result.error) }) : t('settings.nexus.unknownError')}
          </div>
        ))}
    </div>
  );
}
