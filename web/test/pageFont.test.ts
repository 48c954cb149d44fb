import { afterEach, describe, expect, it, vi } from 'vitest';
import { INTER_LATIN_RANGE, installPageFont } from '../src/lib/pageFont';

class FakeFace {
  static made: FakeFace[] = [];
  status = 'loaded';
  constructor(
    public family: string,
    public bytes: Uint8Array,
    public descriptors: FontFaceDescriptors,
  ) {
    FakeFace.made.push(this);
  }
}

function fakeDocument() {
  const added: unknown[] = [];
  return { doc: { fonts: { add: (f: unknown) => added.push(f) } } as unknown as Document, added };
}

describe('the page font', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeFace.made = [];
  });

  it('becomes a face named Inter of every weight, from exactly the bytes it was given', () => {
    vi.stubGlobal('FontFace', FakeFace);
    const bytes = Uint8Array.from([0x77, 0x4f, 0x46, 0x32, 0, 255, 128, 7]);
    const { doc, added } = fakeDocument();
    expect(installPageFont(Buffer.from(bytes).toString('base64'), doc)).toBe(true);
    expect(added).toEqual(FakeFace.made);
    const [face] = FakeFace.made;
    expect([face.family, [...face.bytes], face.descriptors]).toEqual([
      'Inter',
      [...bytes],
      { style: 'normal', weight: '100 900', unicodeRange: INTER_LATIN_RANGE },
    ]);
  });

  it('leaves the page on the system fonts when the web view cannot take it', () => {
    const { doc, added } = fakeDocument();
    vi.stubGlobal('FontFace', undefined);
    expect(installPageFont('AAAA', doc)).toBe(false);
    vi.stubGlobal(
      'FontFace',
      class {
        constructor() {
          throw new SyntaxError('bad font data');
        }
      },
    );
    expect(installPageFont('AAAA', doc)).toBe(false);
    expect(installPageFont('not base64 at all!', doc)).toBe(false);
    expect(added).toEqual([]);
  });
});
