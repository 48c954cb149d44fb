/** Resolves after `ms` milliseconds. */
export function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Runs `run` after the next frame has been painted (two animation frames, then a task), so that what the page just
 * drew is on the screen before `run` holds the page, as a message box does. Without animation frames, in the next
 * task.
 */
export function afterNextPaint(run: () => void): void {
  if (typeof requestAnimationFrame !== 'function') {
    setTimeout(run, 0);
    return;
  }
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(run, 0)));
}

/**
 * Runs `run` once the page has painted its first content, so that work the first frame does not need leaves that
 * frame alone; at the latest after `latestMs` (a hidden window paints nothing). Where the web view reports no paint
 * timing, `run` comes in the next task. Returns a function that cancels it.
 */
export function afterFirstPaint(run: () => void, latestMs = 500): () => void {
  let done = false;
  let observer: PerformanceObserver | null = null;
  const stop = () => {
    done = true;
    observer?.disconnect();
    clearTimeout(timer);
  };
  const once = () => {
    if (done) return;
    stop();
    run();
  };
  const paints = typeof PerformanceObserver !== 'undefined' && (PerformanceObserver.supportedEntryTypes ?? []).includes('paint');
  const timer = setTimeout(once, paints ? latestMs : 0);
  if (paints) {
    observer = new PerformanceObserver((list) => {
      if (list.getEntries().some((e) => e.name === 'first-contentful-paint')) once();
    });
    observer.observe({ type: 'paint', buffered: true });
  }
  return stop;
}
