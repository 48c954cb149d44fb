// The page's font family, Inter, carried by the page itself (its Latin letters, every weight in one variable font).
//
// The body's family list names Inter first; without it installed, every distinct size and weight on the first
// screen made the web view ask the system's font configuration for Inter, then for system-ui, before settling on
// sans-serif, each a full search of the installed fonts. A face made from bytes in memory is ready at once, so the
// first screen is laid out in Inter with no such search. Letters outside its range go on down the family list.

/** The characters the Latin part of the variable font covers (as the font package's own style sheet states). */
export const INTER_LATIN_RANGE =
  'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,' +
  'U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD';

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const fromBase64 = (Uint8Array as unknown as { fromBase64?: (s: string) => Uint8Array<ArrayBuffer> }).fromBase64;
  if (fromBase64) return fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * Adds Inter, from the font file's bytes (Base64), to the document's fonts. Returns whether the face is ready; when
 * the web view cannot take it, the page keeps the system's fonts.
 */
export function installPageFont(fontBase64: string, doc: Document = document): boolean {
  try {
    if (typeof FontFace === 'undefined' || !doc.fonts) return false;
    const face = new FontFace('Inter', bytesOf(fontBase64), {
      style: 'normal',
      weight: '100 900',
      unicodeRange: INTER_LATIN_RANGE,
    });
    doc.fonts.add(face);
    return face.status === 'loaded';
  } catch {
    return false;
  }
}
