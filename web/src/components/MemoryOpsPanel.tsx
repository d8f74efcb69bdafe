import type { ShipInfo } from '../types';

export interface MemoryOpsPanelProps {
  ship: ShipInfo;
}

// Mounting point for the card's memory operations panel.
export function MemoryOpsPanel(_props: MemoryOpsPanelProps) {
  return <div className="memory-ops-panel" />;
}
