// Reads the string literals of C++ source as the compiler sees them: comments skipped, escapes decoded, raw
// strings kept verbatim and neighbouring literals joined into one ("a" "b" is "ab").

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export interface CppLiteral {
  text: string;
  line: number;
}

const SIMPLE_ESCAPES: Record<string, string> = { n: '\n', t: '\t', r: '\r', '0': '\0', '\\': '\\', '"': '"', "'": "'", '?': '?', a: '\x07', b: '\b', f: '\f', v: '\v' };

function isIdentChar(c: string | undefined): boolean {
  return c !== undefined && /[A-Za-z0-9_]/.test(c);
}

// "R" starts a raw string alone or after an encoding prefix (u8R"(...)"), not at the end of another name.
function isRawStringStart(source: string, at: number): boolean {
  if (!isIdentChar(source[at - 1])) return true;
  return /(?:^|[^A-Za-z0-9_])(?:u8|u|U|L)$/.test(source.slice(Math.max(0, at - 3), at));
}

/** Every string literal of one C++ source text, neighbours joined, in source order. */
export function cppStringLiterals(source: string): CppLiteral[] {
  const out: CppLiteral[] = [];
  let line = 1;
  let i = 0;
  // The literal being joined: kept open while only blanks and comments follow it.
  let open: CppLiteral | null = null;
  const close = () => {
    if (open) out.push(open);
    open = null;
  };
  const append = (text: string, at: number) => {
    if (open) open.text += text;
    else open = { text, line: at };
  };

  while (i < source.length) {
    const c = source[i];
    if (c === '\n') {
      line++;
      i++;
    } else if (c === ' ' || c === '\t' || c === '\r') {
      i++;
    } else if (c === '/' && source[i + 1] === '/') {
      while (i < source.length && source[i] !== '\n') i++;
    } else if (c === '/' && source[i + 1] === '*') {
      const end = source.indexOf('*/', i + 2);
      const stop = end < 0 ? source.length : end + 2;
      for (let k = i; k < stop; k++) if (source[k] === '\n') line++;
      i = stop;
    } else if (c === 'R' && source[i + 1] === '"' && isRawStringStart(source, i)) {
      const paren = source.indexOf('(', i + 2);
      const delimiter = source.slice(i + 2, paren);
      const terminator = `)${delimiter}"`;
      const end = source.indexOf(terminator, paren + 1);
      const body = source.slice(paren + 1, end < 0 ? source.length : end);
      const at = line;
      for (const ch of body) if (ch === '\n') line++;
      append(body, at);
      i = end < 0 ? source.length : end + terminator.length;
    } else if (c === '"') {
      let text = '';
      let k = i + 1;
      while (k < source.length && source[k] !== '"') {
        if (source[k] === '\\') {
          const e = source[k + 1];
          if (e === 'x') {
            const hex = /^[0-9a-fA-F]+/.exec(source.slice(k + 2))?.[0] ?? '';
            text += String.fromCharCode(parseInt(hex || '0', 16));
            k += 2 + hex.length;
          } else if (e === 'u' || e === 'U') {
            const digits = e === 'u' ? 4 : 8;
            text += String.fromCodePoint(parseInt(source.slice(k + 2, k + 2 + digits), 16));
            k += 2 + digits;
          } else if (e === '\n') {
            line++;
            k += 2;
          } else {
            text += SIMPLE_ESCAPES[e] ?? e;
            k += 2;
          }
        } else {
          text += source[k];
          k++;
        }
      }
      append(text, line);
      i = k + 1;
    } else if (c === "'" && !isIdentChar(source[i - 1])) {
      // a character literal: skip it whole so that '"' starts no string (a digit separator follows a digit)
      let k = i + 1;
      while (k < source.length && source[k] !== "'") k += source[k] === '\\' ? 2 : 1;
      close();
      i = k + 1;
    } else {
      close();
      i++;
    }
  }
  close();
  return out;
}

/** The .cpp and .h files below a folder, as paths, sorted. */
export function cppFiles(folder: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (/\.(cpp|h)$/.test(entry.name)) found.push(path);
    }
  };
  walk(folder);
  return found;
}

export function cppFileLiterals(path: string): CppLiteral[] {
  return cppStringLiterals(readFileSync(path, 'utf8'));
}
