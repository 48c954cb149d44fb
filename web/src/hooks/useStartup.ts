import { useEffect, useRef } from 'react';

/** What the start asks of the frame's hooks. */
export interface StartupSteps {
  game: { loadState: () => void; refreshVersion: () => void; watch: () => void };
  pageData: { load: () => void };
  nexus: { loadAtStart: () => void };
  modList: { loadAtStart: () => Promise<void> };
}

/**
 * The start, once: two groups started together, neither waiting for the other. Group 1 asks for the game's state
 * and version, the profiles and translations and the Nexus settings; group 2 for the game folder and its mods.
 */
export function useStartup(steps: StartupSteps) {
  const started = useRef(false);
  const first = useRef(steps);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const { game, pageData, nexus, modList } = first.current;
    game.loadState();
    game.refreshVersion();
    game.watch();
    pageData.load();
    nexus.loadAtStart();
    void modList.loadAtStart();
  }, []);
}
