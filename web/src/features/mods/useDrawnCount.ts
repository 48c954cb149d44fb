import { useEffect, useRef, useState } from 'react';

/** Entries drawn at first and added each time the end of the drawn part comes near the visible area. */
export const DRAW_STEP = 30;

/**
 * How many entries of a long list are drawn: the first DRAW_STEP, and more while a marker after the last drawn
 * entry comes within reach of the scroll area. A new filter, sort or view starts again from the top.
 */
export function useDrawnCount(total: number, signature: string, scrollRef: React.RefObject<HTMLElement>) {
  const [drawn, setDrawn] = useState({ signature, count: DRAW_STEP });
  const count = drawn.signature === signature ? drawn.count : DRAW_STEP;
  const markerRef = useRef<HTMLDivElement>(null);
  const hasObserver = typeof IntersectionObserver !== 'undefined';
  useEffect(() => {
    const marker = markerRef.current;
    if (!hasObserver || !marker || count >= total) return;
    // A fresh observer reports the marker's state at once, so a marker still in reach after a step takes another.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setDrawn({ signature, count: count + DRAW_STEP });
      },
      { root: scrollRef.current, rootMargin: '1200px 0px' },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [count, total, signature, hasObserver, scrollRef]);
  return { shown: hasObserver ? Math.min(count, total) : total, markerRef };
}
