import { useEffect, useRef } from 'react';
import { afterFirstPaint } from '../lib/timing';

/** What the start asks of the frame's hooks. */
export interface StartupSteps {
  game: { loadState: () => void; refreshVersion: () => void; watch: () => void };
  pageData: { load: () => void };
  nexus: { loadAtStart: () => void };
  modList: { loadAtStart: () => Promise<void> };
}

/**
 * The start, once, after the first render has been painted: two groups started together, neither waiting for the
 * other. Group 1 asks for the game's state and version, the profiles and translations and the Nexus settings; group
 * 2 for the game folder and its mods. (Issued within the first render, the calls' replies arrived before the first
 * paint and drew the frame a second time in front of it.)
 */
export function useStartup(steps: StartupSteps) {
  const started = useRef(false);
  const first = useRef(steps);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    return afterFirstPaint(() => {
      const { game, pageData, nexus, modList } = first.current;
      game.loadState();
      game.refreshVersion();
      game.watch();
      pageData.load();
      nexus.loadAtStart();
      void modList.loadAtStart();
    });
  }, []);
}
