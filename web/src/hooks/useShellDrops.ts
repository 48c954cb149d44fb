import { useRef, useState } from 'react';
import { listenShellDrops } from '../lib/bridge';
import { useListen } from './useListen';

/** Files dragged onto the window arrive as shell events with their full paths; true while files are over it. */
export function useShellDrops(onDrop: (paths: string[]) => void): boolean {
  const [dragOver, setDragOver] = useState(false);
  const dropRef = useRef(onDrop);
  dropRef.current = onDrop;
  useListen(() =>
    listenShellDrops({
      enter: () => setDragOver(true),
      over: () => setDragOver(true),
      leave: () => setDragOver(false),
      drop: (paths) => {
        setDragOver(false);
        dropRef.current(paths);
      },
    }),
  );
  return dragOver;
}
