// The page's own files kept by the back end: profiles.json and translations.json, as the page reads them back.

import type { ProfileSet } from './records';
import { isPlainObject, textOf } from './values';

/** The profiles as the page uses them; anything that is not an object of profiles gives none. */
export function readProfileSet(value: unknown): ProfileSet {
  const out = Object.create(null) as ProfileSet;
  if (!isPlainObject(value)) return out;
  for (const [name, p] of Object.entries(value)) {
    if (typeof p !== 'object' || p === null) continue;
    const snap = (p as { snapshot?: unknown }).snapshot;
    const snapshot = Object.create(null) as Record<string, boolean>;
    if (isPlainObject(snap)) {
      for (const [id, on] of Object.entries(snap)) if (typeof on === 'boolean') snapshot[id] = on;
    }
    out[name] = { snapshot, savedAt: textOf((p as { savedAt?: unknown }).savedAt) };
  }
  return out;
}
