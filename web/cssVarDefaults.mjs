// Tailwind's base layer gives every element and pseudo-element (`*,:after,:before`) its ~50 custom properties of
// defaults (--tw-translate-x, --tw-ring-shadow, ...). The browser then sets all of them on each element of the page
// at every style recalculation, which made up a good part of the first style pass. Only the elements that a rule
// reading one of those variables applies to need them, so the defaults are given to exactly those selectors,
// wrapped in :where() so that the rule keeps the universal selector's zero specificity and its place first in the
// sheet. Works on Tailwind's minified output; anything it does not recognise leaves the sheet as it was.

const UNIVERSAL = '*,:after,:before';
const PSEUDO_ELEMENT = /(::?(?:after|before|first-line|first-letter)|::[a-z-]+)$/;
const KEYFRAME_STEP = /^(?:from|to|\d+(?:\.\d+)?%)(?:,(?:from|to|\d+(?:\.\d+)?%))*$/;

/** The top-level parts of a selector list (commas inside brackets or parentheses stay). */
function splitSelectors(list) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '\\') i++;
    else if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (c === ',' && depth === 0) {
      parts.push(list.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(list.slice(start));
  return parts.map((s) => s.trim()).filter(Boolean);
}

/** `css` with the defaults rule given only to the selectors that read its variables. */
export function scopeVarDefaults(css) {
  if (!css.startsWith(UNIVERSAL + '{--tw-')) return css;
  const bodyStart = UNIVERSAL.length + 1;
  const bodyEnd = css.indexOf('}', bodyStart);
  if (bodyEnd < 0) return css;
  const body = css.slice(bodyStart, bodyEnd);
  const names = new Set([...body.matchAll(/(--tw-[\w-]+):/g)].map((m) => m[1]));
  const rest = css.slice(bodyEnd + 1);

  const readers = new Set();
  for (const [, selectorText, declarations] of rest.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const reads = [...declarations.matchAll(/var\((--tw-[\w-]+)/g)].some((m) => names.has(m[1]));
    if (!reads) continue;
    const selector = selectorText.replace(/\/\*[\s\S]*?\*\//g, '').trim();
    if (selector.startsWith('@') || KEYFRAME_STEP.test(selector)) continue;
    for (const s of splitSelectors(selector)) readers.add(s);
  }
  if (readers.size === 0) return rest;

  const plain = [];
  const byPseudo = new Map();
  for (const s of readers) {
    const m = s.match(PSEUDO_ELEMENT);
    if (!m) {
      plain.push(s);
      continue;
    }
    const base = s.slice(0, -m[1].length) || '*';
    if (!byPseudo.has(m[1])) byPseudo.set(m[1], []);
    byPseudo.get(m[1]).push(base);
  }
  const selectors = [];
  if (plain.length) selectors.push(`:where(${plain.join(',')})`);
  for (const [pseudo, bases] of byPseudo) selectors.push(`:where(${bases.join(',')})${pseudo}`);
  return `${selectors.join(',')}{${body}}${rest}`;
}
