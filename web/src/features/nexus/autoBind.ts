// Linking newly installed mods to Nexus Mods: each new mod without a binding gets one automatic match, one at a
// time and spaced out, and one toast says what came of them all.

import type { Api } from '../../lib/bridge';
import type { ModInfo } from '../../lib/records';
import { pause } from '../../lib/timing';
import type { ShowToast, Translate } from '../../lib/types';

/** The pause after each automatic match, which keeps the Nexus requests spaced out. */
export const AUTO_BIND_PAUSE_MS = 200;

export interface AutoBindDeps {
  api: () => Api;
  t: Translate;
  showToast: ShowToast;
  rescanMods: () => Promise<void>;
}

/** The toast of a run: how many were linked and how many need a choice; null when neither. */
export function autoBindToast(linked: number, needsConfirm: number, t: Translate): string | null {
  const parts: string[] = [];
  if (linked > 0) parts.push(t('app.toast.autoBound', { count: linked }));
  if (needsConfirm > 0) parts.push(t('app.toast.needsConfirm', { count: needsConfirm }));
  return parts.length > 0 ? parts.join(t('app.joiner')) : null;
}

/** The entries of `after` that `before` did not have and that are not bound yet. */
export function newUnboundMods(before: readonly ModInfo[], after: readonly ModInfo[] | null | undefined): ModInfo[] {
  const known = new Set(before.map((m) => m?.instanceKey).filter((k): k is string => !!k));
  return (after ?? []).filter((m) => !!m?.instanceKey && !known.has(m.instanceKey) && !m.nexus);
}

/** Runs the automatic match on the mods an install added; shows no failure (only an API key makes it run). */
export async function autoBindNewMods(d: AutoBindDeps, before: readonly ModInfo[], after: readonly ModInfo[] | null | undefined) {
  try {
    const api = d.api();
    const config = await api.getNexusConfig();
    if (!config?.hasKey) return;
    const fresh = newUnboundMods(before, after);
    if (fresh.length === 0) return;
    let linked = 0;
    let needsConfirm = 0;
    for (const mod of fresh) {
      try {
        const r = await api.nexusAutoBind(mod.instanceKey as string);
        if (r?.ok) linked += 1;
        else if (Array.isArray(r?.candidates) && r.candidates.length > 0) needsConfirm += 1;
      } catch {
        // counts as neither
      }
      await pause(AUTO_BIND_PAUSE_MS);
    }
    const msg = autoBindToast(linked, needsConfirm, d.t);
    if (msg === null) return;
    d.showToast(msg);
    await d.rescanMods();
  } catch {
    // automatic linking never reports a failure
  }
}
