import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { blocksOf, useBlockSize } from '../src/features/mods/ModGrid';

// matchMedia answering min-width queries for a window width that the test sets.
function stubWidth(initial: number) {
  let width = initial;
  const listeners = new Set<() => void>();
  vi.stubGlobal('matchMedia', (query: string) => ({
    get matches() {
      return width >= Number(/min-width: (\d+)px/.exec(query)?.[1]);
    },
    addEventListener: (_: string, cb: () => void) => listeners.add(cb),
    removeEventListener: (_: string, cb: () => void) => listeners.delete(cb),
  }));
  return (next: number) => {
    width = next;
    act(() => listeners.forEach((cb) => cb()));
  };
}

describe('the card grid in blocks', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [500, 4],
    [800, 8],
    [1100, 12],
    [1300, 16],
    [1600, 20],
  ])('at a window %i px wide holds four rows of the grid\'s columns: %i cards', (width, size) => {
    stubWidth(width);
    expect(renderHook(() => useBlockSize()).result.current).toBe(size);
  });

  it('follows the window\'s width, and holds 60 (whole rows for any column count) without media queries', () => {
    const resize = stubWidth(1600);
    const { result } = renderHook(() => useBlockSize());
    resize(700);
    expect(result.current).toBe(8);
    vi.unstubAllGlobals();
    vi.stubGlobal('matchMedia', undefined);
    expect(renderHook(() => useBlockSize()).result.current).toBe(60);
  });

  it('splits the list in order, the last block holding the rest', () => {
    expect(blocksOf([1, 2, 3, 4, 5, 6, 7], 3)).toEqual([[1, 2, 3], [4, 5, 6], [7]]);
    expect(blocksOf([], 3)).toEqual([]);
  });
});
