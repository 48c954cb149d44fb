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
