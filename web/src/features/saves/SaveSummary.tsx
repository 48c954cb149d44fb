import { Clock, CreditCard, Layers, Trophy } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { localizeBackendText as backendText } from '../../lib/backendMessages';
import type { ProgressSummary } from '../../lib/records';
import { playtimeText } from './saveText';

export type Accent = 'purple' | 'emerald';

const ACCENT_TEXT: Record<Accent, string> = { purple: 'text-purple-600', emerald: 'text-emerald-600' };

function Tile({ icon, label, value, testId }: { icon: JSX.Element; label: string; value: string; testId: string }) {
  return (
    <div className="rounded-lg bg-gray-50 px-3 py-2 min-w-0">
      <div className="flex items-center gap-1.5 text-[11px] text-gray-500">
        {icon}
        <span className="truncate">{label}</span>
      </div>
      <div data-testid={testId} className="mt-0.5 text-sm font-semibold text-gray-900 break-words">
        {value}
      </div>
    </div>
  );
}

/** What a slot's progress.save says: four tiles, the characters' records and the completed runs. */
export function SaveSummary({ summary, accent }: { summary: ProgressSummary | null | undefined; accent: Accent }) {
  const { t, i18n } = useTranslation();
  if (!summary) return null;
  const iconClass = ACCENT_TEXT[accent];
  return (
    <div className="space-y-3" data-testid="save-summary">
      <div className="grid grid-cols-2 gap-2">
        <Tile
          testId="summary-playtime"
          icon={<Clock size={12} className={iconClass} />}
          label={t('save.playtime')}
          value={playtimeText(summary.totalPlaytime, t)}
        />
        <Tile
          testId="summary-score"
          icon={<Trophy size={12} className={iconClass} />}
          label={t('save.score')}
          value={summary.currentScore.toLocaleString(i18n.language || 'en-US')}
        />
        <Tile
          testId="summary-floors"
          icon={<Layers size={12} className={iconClass} />}
          label={t('save.floors')}
          value={String(summary.floorsClimbed)}
        />
        <Tile
          testId="summary-discovered"
          icon={<CreditCard size={12} className={iconClass} />}
          label={t('save.discovered')}
          value={t('save.discoveredCardsRelics', { cards: summary.discoveredCards, relics: summary.discoveredRelics })}
        />
      </div>
      {summary.characters.length > 0 && (
        <div>
          <div className="text-[11px] font-medium text-gray-500 mb-1">{t('save.characterRecords')}</div>
          <ul className="space-y-0.5">
            {summary.characters.map((c, i) => (
              <li key={`${c.id}-${i}`} data-testid="character-row" className="flex items-center justify-between text-xs">
                <span className="text-gray-700 truncate">{backendText(c.name)}</span>
                <span className="flex items-center gap-1 shrink-0">
                  <span className={`font-medium ${ACCENT_TEXT[accent]}`}>{t('save.wins', { n: c.wins })}</span>
                  <span className="text-gray-300">/</span>
                  <span className="text-red-400">{t('save.losses', { n: c.losses })}</span>
                  {c.maxAscension > 0 && (
                    <span data-testid="ascension" className="ml-1 text-amber-600 font-medium">
                      A{c.maxAscension}
                    </span>
                  )}
                </span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {summary.epochs > 0 && <div className="text-[11px] text-gray-400">{t('save.epochs', { n: summary.epochs })}</div>}
    </div>
  );
}
