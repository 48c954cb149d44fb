// Small checks on values that came from outside the page (the back end, local storage).

/** The value when it is a string, else the empty text. */
export function textOf(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** A map without a prototype, so that keys such as "__proto__" or "constructor" are plain keys. */
export function ownMap<V>(entries?: Iterable<[string, V]>): Record<string, V> {
  const m = Object.create(null) as Record<string, V>;
  if (entries) for (const [k, v] of entries) m[k] = v;
  return m;
}

export function hasOwn(obj: object | null | undefined, key: string): boolean {
  return !!obj && Object.prototype.hasOwnProperty.call(obj, key);
}

/** Whether two JSON-like values (as parsed from JSON) hold the same content, key order aside. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  for (const k of keys) if (!hasOwn(y, k) || !sameJson(x[k], y[k])) return false;
  return true;
}

/**
 * A fresh list whose entries that hold the same content as the previous entry of their key are that previous
 * entry, so that what was worked out or drawn for it still holds. The previous list itself when every entry is
 * unchanged and in the same place. Entries with an empty key are always taken fresh; a previous entry serves once.
 */
export function reuseUnchanged<T>(fresh: readonly T[], previous: readonly T[], keyOf: (item: T) => string): T[] {
  const byKey = new Map<string, T>();
  for (const p of previous) {
    const k = keyOf(p);
    if (k) byKey.set(k, p);
  }
  let same = fresh.length === previous.length;
  const out = fresh.map((item, i) => {
    const k = keyOf(item);
    const before = k ? byKey.get(k) : undefined;
    const kept = before !== undefined && sameJson(before, item) ? before : item;
    if (kept === before) byKey.delete(k);
    if (kept !== previous[i]) same = false;
    return kept;
  });
  return same ? (previous as T[]) : out;
}
