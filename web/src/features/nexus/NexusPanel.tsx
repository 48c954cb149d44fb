import type { ModInfo } from '../../lib/records';

export interface NexusPanelProps {
  mod: ModInfo;
  /** The mod's binding changed: the list is rescanned. */
  onChange: () => void;
  onError: (message: string) => void;
}

/** The detail panel's Nexus Mods section. Until the section is built it shows nothing. */
export function NexusPanel(_props: NexusPanelProps) {
  return <div data-testid="nexus-panel" hidden />;
}
