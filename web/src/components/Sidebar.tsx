import { ExternalLink, FileText, FolderOpen, HardDrive, Package, Settings } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { ellipsize } from '../lib/format';
import { NEXUS_GAME_DOMAIN, NEXUS_SITE } from '../lib/nexusSite';
import type { ModInfo } from '../lib/records';
import type { PageId } from '../lib/types';

interface Props {
  page: PageId;
  onNavigate: (page: PageId) => void;
  mods: ModInfo[];
  gamePath: string | null;
  gameVersion: string | null;
  onChooseGameFolder: () => void;
}

/** The game's version text is cut past this many characters (a broken log can hold anything there). */
const VERSION_MAX_CHARS = 40;

const NAV: Array<{ id: PageId; icon: LucideIcon; label: string }> = [
  { id: 'mods', icon: Package, label: 'sidebar.nav.mods' },
  { id: 'saves', icon: HardDrive, label: 'sidebar.nav.saves' },
  { id: 'logs', icon: FileText, label: 'sidebar.nav.logs' },
  { id: 'settings', icon: Settings, label: 'sidebar.nav.settings' },
];

export function Sidebar({ page, onNavigate, mods, gamePath, gameVersion, onChooseGameFolder }: Props) {
  const { t } = useTranslation();
  const updates = mods.filter((m) => m?.nexus?.updateAvailable === true).length;
  const enabled = mods.filter((m) => m?.enabled === true).length;
  const fireAndForget = (p: () => Promise<unknown>) => () => {
    p().catch(() => {});
  };
  const quick = [
    { id: 'nexus', label: 'Nexus Mods', run: fireAndForget(() => window.api.openUrl(`${NEXUS_SITE}/${NEXUS_GAME_DOMAIN}`)) },
    { id: 'modsDir', label: t('sidebar.quick.modsDir'), run: fireAndForget(() => window.api.openModsDir()) },
    { id: 'logsDir', label: t('sidebar.quick.logsDir'), run: fireAndForget(() => window.api.openLogsDir()) },
    { id: 'savesDir', label: t('sidebar.quick.savesDir'), run: fireAndForget(() => window.api.openSavesDir()) },
  ];

  return (
    <aside className="w-56 shrink-0 bg-white border-r border-gray-200 flex flex-col">
      <div className="p-3 flex-1 overflow-y-auto">
        <div className="px-3 pt-2 pb-2 text-[10px] uppercase tracking-wider text-gray-400 font-semibold">
          {t('sidebar.navHeading')}
        </div>
        <nav className="space-y-1">
          {NAV.map(({ id, icon: Icon, label }) => {
            const active = page === id;
            return (
              <button
                key={id}
                type="button"
                data-testid={`nav-${id}`}
                aria-current={active ? 'page' : undefined}
                onClick={() => onNavigate(id)}
                className={`w-full flex items-center gap-3 px-3 py-2 rounded-lg text-sm font-medium transition-colors ${
                  active ? 'bg-gray-900 text-white' : 'text-gray-600 hover:bg-gray-100'
                }`}
              >
                <Icon size={16} />
                <span className="flex-1 text-left">{t(label)}</span>
                {id === 'mods' && updates > 0 && (
                  <span
                    data-testid="updates-badge"
                    title={t('sidebar.updatesAvailable', { count: updates })}
                    className="min-w-[18px] h-[18px] px-1 rounded-full bg-emerald-500 text-white text-[10px] font-bold flex items-center justify-center"
                  >
                    {updates}
                  </span>
                )}
              </button>
            );
          })}
        </nav>
        <div className="my-4 border-t border-gray-100" />
        <div className="px-3 pb-2 text-[10px] uppercase tracking-wider text-gray-400 font-semibold">
          {t('sidebar.quickAccess')}
        </div>
        <div className="space-y-1">
          {quick.map((q) => (
            <button
              key={q.id}
              type="button"
              data-testid={`quick-${q.id}`}
              onClick={q.run}
              className="w-full flex items-center gap-3 px-3 py-1.5 rounded-lg text-sm text-gray-600 hover:bg-gray-100"
            >
              {q.id === 'nexus' ? <ExternalLink size={14} /> : <FolderOpen size={14} />}
              <span>{q.label}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="m-3 p-3 rounded-lg bg-gray-50 border border-gray-100 text-xs" data-testid="game-card">
        <div className="flex items-center justify-between mb-1">
          <span className="font-semibold text-gray-700">{t('sidebar.gamePath')}</span>
          <button
            type="button"
            title={t('sidebar.chooseGameDirTitle')}
            className="text-blue-600 hover:underline"
            onClick={onChooseGameFolder}
          >
            {t('sidebar.change')}
          </button>
        </div>
        {gamePath ? (
          <button
            type="button"
            title={gamePath}
            data-testid="game-path"
            className="block w-full text-left truncate text-gray-500 hover:text-gray-700"
            onClick={onChooseGameFolder}
          >
            {gamePath}
          </button>
        ) : (
          <button type="button" className="block w-full text-left text-blue-600 hover:underline" onClick={onChooseGameFolder}>
            {t('sidebar.chooseGameDir')}
          </button>
        )}
        <div className="flex items-center gap-1.5 mt-2 text-gray-500">
          <span className="w-1.5 h-1.5 rounded-full bg-emerald-500" />
          <span data-testid="mods-enabled">{t('sidebar.modsEnabledOf', { enabled, total: mods.length })}</span>
        </div>
        {gameVersion && (
          <>
            <div className="my-2 border-t border-gray-200" />
            <div className="text-gray-500 truncate" data-testid="game-version" title={gameVersion}>
              {t('sidebar.gameVersion')}: {ellipsize(gameVersion, VERSION_MAX_CHARS)}
            </div>
          </>
        )}
      </div>
    </aside>
  );
}
