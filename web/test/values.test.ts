import { describe, expect, it } from 'vitest';
import { reuseUnchanged, sameJson } from '../src/lib/values';

describe('sameJson', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['nested content, key order aside', { a: 1, b: { c: [1, 'x', null] } }, { b: { c: [1, 'x', null] }, a: 1 }, true],
    ['a changed nested value', { a: 1, b: { c: [1, 'x'] } }, { a: 1, b: { c: [1, 'y'] } }, false],
    ['a key more', { a: 1 }, { a: 1, b: undefined }, false],
    ['array against object with the same indices', [1], { 0: 1 }, false],
    ['arrays of different length', [1, 2], [1], false],
    ['null against an object', null, {}, false],
    ['0 against false', 0, false, false],
  ])('%s', (_n, a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
    expect(sameJson(b, a)).toBe(same);
  });
});

describe('reuseUnchanged', () => {
  const key = (m: { k?: string }) => m.k ?? '';

  it('keeps the previous list when nothing changed, and the unchanged entries of a changed list', () => {
    const previous = [{ k: 'a', v: 1 }, { k: 'b', v: 2 }, { k: 'c', v: 3 }];
    const same = previous.map((m) => ({ ...m }));
    expect(reuseUnchanged(same, previous, key)).toBe(previous);

    const fresh = [{ k: 'c', v: 3 }, { k: 'a', v: 9 }, { k: 'b', v: 2 }, { k: 'd', v: 4 }];
    const out = reuseUnchanged(fresh, previous, key);
    expect(out).toEqual(fresh);
    expect(out[0]).toBe(previous[2]); // moved, unchanged
    expect(out[1]).toBe(fresh[1]); // changed
    expect(out[2]).toBe(previous[1]);
    expect(out[3]).toBe(fresh[3]); // new
  });

  it('takes entries without a key fresh and lets a previous entry serve once', () => {
    const previous = [{ v: 1 }, { k: 'a', v: 1 }];
    const fresh = [{ v: 1 }, { k: 'a', v: 1 }, { k: 'a', v: 1 }];
    const out = reuseUnchanged(fresh, previous, key);
    expect(out[0]).toBe(fresh[0]);
    expect(out[1]).toBe(previous[1]);
    expect(out[2]).toBe(fresh[2]);
  });
});
