import { act } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import { installFakeShell } from './fakeShell';

/**
 * The common frame of a page test file: `window.api` over a fake shell, English texts, empty local storage, and
 * fake timers when asked; every spy and timer is restored after each test.
 */
export function preparePageTests(opts: { fakeTimers?: boolean } = {}) {
  beforeAll(() => {
    installFakeShell();
    installBridge();
  });
  beforeEach(async () => {
    localStorage.clear();
    await changeLanguage('en-US');
    if (opts.fakeTimers) vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}

/** Lets pending promises and due timers run (fake or real). */
export const settle = (ms = 0) =>
  act(async () => {
    if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(ms);
    else await new Promise((r) => setTimeout(r, ms));
  });
