import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// The page's folders form layers: lib and i18n < components < hooks < features < App and main. A file imports
// its own layer and lower ones only, and features import each other one way, never in a cycle.

const src = resolve(__dirname, '..', 'src');

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((f) => {
    const path = join(dir, f);
    return statSync(path).isDirectory() ? sourceFiles(path) : /\.tsx?$/.test(f) ? [path] : [];
  });
}

/** The layer of a file (by its path under src) and, for a feature, the feature's name. */
function placeOf(path: string): { rank: number; feature?: string } {
  const [top, second] = relative(src, path).split('/');
  if (top === 'lib' || top === 'i18n') return { rank: 0 };
  if (top === 'components') return { rank: 1 };
  if (top === 'hooks') return { rank: 2 };
  if (top === 'features') return { rank: 3, feature: second };
  return { rank: 4 };
}

const imports = sourceFiles(src).flatMap((file) =>
  [...readFileSync(file, 'utf8').matchAll(/(?:from|import) '(\.[^']*)'/g)].map((m) => ({ file, target: resolve(dirname(file), m[1]) })),
);

describe('page layout', () => {
  it('imports point to the same or a lower layer only', () => {
    const against = imports
      .filter(({ file, target }) => placeOf(target).rank > placeOf(file).rank)
      .map(({ file, target }) => `${relative(src, file)} -> ${relative(src, target)}`);
    expect(against).toEqual([]);
  });

  it('features depend on each other in one direction only', () => {
    const uses = new Map<string, Set<string>>();
    for (const { file, target } of imports) {
      const from = placeOf(file).feature;
      const to = placeOf(target).feature;
      if (from && to && from !== to) uses.set(from, (uses.get(from) ?? new Set()).add(to));
    }
    const reaches = (a: string, b: string, seen = new Set<string>()): boolean =>
      [...(uses.get(a) ?? [])].some((n) => n === b || (!seen.has(n) && seen.add(n) && reaches(n, b, seen)));
    expect([...uses.keys()].filter((f) => reaches(f, f))).toEqual([]);
  });
});
