import { useEffect } from 'react';

/** Subscribes once when the component mounts and ends the subscription when it unmounts, also when the
 * subscription resolves only after that. `listen` resolves to the function that ends it. */
export function useListen(listen: () => Promise<() => void>): void {
  useEffect(() => {
    let off: (() => void) | null = null;
    let live = true;
    listen()
      .then((f) => {
        if (live) off = f;
        else f();
      })
      .catch(() => {});
    return () => {
      live = false;
      if (off) off();
    };
  }, []);  // once per mount
}
