import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterFirstPaint } from '../src/lib/timing';

// A paint-timing observer the test drives: `paint(name)` delivers one entry to every live observer.
function stubPaintTiming() {
  const live = new Set<(names: string[]) => void>();
  class FakeObserver {
    static supportedEntryTypes = ['paint'];
    private deliver: (names: string[]) => void;
    constructor(cb: (list: { getEntries: () => Array<{ name: string }> }) => void) {
      this.deliver = (names) => cb({ getEntries: () => names.map((name) => ({ name })) });
    }
    observe() {
      live.add(this.deliver);
    }
    disconnect() {
      live.delete(this.deliver);
    }
  }
  vi.stubGlobal('PerformanceObserver', FakeObserver);
  return { paint: (name: string) => [...live].forEach((d) => d([name])), observers: () => live.size };
}

describe('afterFirstPaint', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('waits for the first contentful paint, runs once and lets go of the observer', async () => {
    vi.useFakeTimers();
    const timing = stubPaintTiming();
    const run = vi.fn();
    afterFirstPaint(run, 500);
    timing.paint('first-paint');
    await vi.advanceTimersByTimeAsync(100);
    expect(run).not.toHaveBeenCalled();
    timing.paint('first-contentful-paint');
    timing.paint('first-contentful-paint');
    await vi.advanceTimersByTimeAsync(1000);
    expect(run).toHaveBeenCalledTimes(1);
    expect(timing.observers()).toBe(0);
  });

  it('runs at the latest after the time given when nothing is painted, and not at all once cancelled', async () => {
    vi.useFakeTimers();
    const timing = stubPaintTiming();
    const late = vi.fn();
    afterFirstPaint(late, 500);
    await vi.advanceTimersByTimeAsync(499);
    expect(late).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(late).toHaveBeenCalledTimes(1);

    const cancelled = vi.fn();
    afterFirstPaint(cancelled, 500)();
    timing.paint('first-contentful-paint');
    await vi.advanceTimersByTimeAsync(1000);
    expect(cancelled).not.toHaveBeenCalled();
  });

  it('runs in the next task where the web view reports no paint timing', async () => {
    vi.useFakeTimers();
    const run = vi.fn();
    afterFirstPaint(run, 500);
    expect(run).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
