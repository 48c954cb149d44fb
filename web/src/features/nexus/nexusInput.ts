// What a pasted text names on Nexus Mods: a bare mod id, or a mod page or nxm:// link with its game domain.

export interface NexusTarget {
  modId: number;
  /** The game domain the link names; none for a bare id (the back end then uses the configured one). */
  domain: string | null;
}

// The first "nxm://" or "nexusmods.com/" followed by a game domain, "/mods/" and the id.
const LINK = /(?:nxm:\/\/|nexusmods\.com\/)([A-Za-z0-9_-]+)\/mods\/(\d+)/i;

function target(digits: string, domain: string | null): NexusTarget | null {
  const modId = Number(digits);
  // an id past the exact integers would reach the back end as another number
  return Number.isSafeInteger(modId) ? { modId, domain } : null;
}

/** The mod a pasted text names, or null when it names none. */
export function parseNexusInput(input: string): NexusTarget | null {
  const text = input.trim();
  if (/^\d+$/.test(text)) return target(text, null);
  const m = LINK.exec(text);
  return m ? target(m[2], m[1]) : null;
}
