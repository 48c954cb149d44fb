import { useCallback, useRef, useState } from 'react';
import { applyIgnoredUpdates } from '../lib/ignoredUpdates';
import type { InitResult, ModInfo } from '../lib/records';
import { CACHED_MODS_KEY, loadCachedMods, removeKey, writeJson } from '../lib/storage';
import { afterNextPaint } from '../lib/timing';
import { reuseUnchanged, textOf } from '../lib/values';

/**
 * The game folder and its mod list: the list stored by the last run shows at once, every new list replaces it
 * and is stored again, and the selected copy follows a new list (or is dropped when the list no longer has it).
 * `onScanned` sees every list the back end sends, also one that equals the list shown; `onSettingsReset` hears, once
 * the start is over, where a settings file that could not be read was kept.
 */
export function useModList({
  onScanned,
  onSettingsReset,
}: { onScanned?: (mods: ModInfo[]) => void; onSettingsReset?: (keptAs: string) => void } = {}) {
  const [start] = useState(loadCachedMods);
  const settingsReset = useRef(onSettingsReset);
  settingsReset.current = onSettingsReset;
  const [gamePath, setGamePath] = useState<string | null>(null);
  const [mods, setMods] = useState<ModInfo[]>(start.mods);
  const [selectedMod, setSelectedMod] = useState<ModInfo | null>(null);
  const [loading, setLoading] = useState(!start.hadCache);
  const [refreshingFromCache, setRefreshingFromCache] = useState(start.hadCache);
  const [unmanagedCount, setUnmanagedCount] = useState(0);
  const shown = useRef(mods);
  // The list local storage holds (as content), so that an unchanged list is not written again: writing 2,000 mods
  // takes tens of milliseconds before the list can be drawn.
  const stored = useRef<ModInfo[] | null>(start.hadCache && start.mods.length > 0 ? start.mods : null);
  const scanned = useRef(onScanned);
  scanned.current = onScanned;

  const applyModList = useCallback((list: unknown) => {
    const result = Array.isArray(list) ? applyIgnoredUpdates(list as ModInfo[]) : list;
    // A mod that did not change keeps its record, so that its sorting, search keys and card still hold (a rescan
    // of an unchanged folder keeps the whole list).
    const next = Array.isArray(result) ? reuseUnchanged(result as ModInfo[], shown.current, (m) => textOf(m?.instanceKey)) : [];
    shown.current = next;
    setMods(next);
    if (!Array.isArray(result) || next !== stored.current) {
      const written = writeJson(CACHED_MODS_KEY, result);
      // A list that does not fit must not leave an older one behind for the next start.
      if (!written) removeKey(CACHED_MODS_KEY);
      stored.current = written && Array.isArray(result) ? next : null;
    }
    setSelectedMod((prev) => {
      if (!prev || !prev.instanceKey) return null;
      return next.find((m) => m.instanceKey === prev.instanceKey) ?? null;
    });
    scanned.current?.(next);
  }, []);

  const scanUnmanaged = useCallback(async () => {
    try {
      const u: unknown = await window.api.scanUnmanaged();
      setUnmanagedCount(Array.isArray(u) ? u.length : 0);
    } catch {
      setUnmanagedCount(0);
    }
  }, []);

  const rescanMods = useCallback(async () => {
    setLoading(true);
    try {
      applyModList(await window.api.scanMods());
    } catch {
      // the list stays as it was
    } finally {
      setLoading(false);
    }
    await scanUnmanaged();
  }, [applyModList, scanUnmanaged]);

  const chooseGameFolder = useCallback(async () => {
    let reply: InitResult | null;
    try {
      reply = await window.api.selectGamePath();
    } catch {
      return;
    }
    if (reply === null || reply === undefined) return;
    setGamePath(reply.gamePath || null);
    void rescanMods();
  }, [rescanMods]);

  /** The start: the known or detected game folder, then its mods, then the unrecognised entries. */
  const loadAtStart = useCallback(async () => {
    let keptAs: string | null = null;
    try {
      const r = await window.api.init();
      if (r && typeof r.settingsReset === 'string' && r.settingsReset) keptAs = r.settingsReset;
      const gp = r && r.gamePath ? r.gamePath : null;
      setGamePath(gp);
      if (gp) {
        try {
          applyModList(await window.api.scanMods());
        } catch {
          // keep the cached list
        }
        await scanUnmanaged();
      }
    } catch {
      // no game folder known
    } finally {
      setLoading(false);
      setRefreshingFromCache(false);
    }
    // Told once the list is on the screen: the message box holds the page until it is closed.
    const notify = settingsReset.current;
    if (keptAs !== null && notify) {
      const path = keptAs;
      afterNextPaint(() => notify(path));
    }
  }, [applyModList, scanUnmanaged]);

  return {
    gamePath,
    mods,
    selectedMod,
    setSelectedMod,
    loading,
    refreshingFromCache,
    unmanagedCount,
    applyModList,
    rescanMods,
    chooseGameFolder,
    loadAtStart,
  };
}
