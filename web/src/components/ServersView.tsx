import { memo } from 'react';
import type { LoomValue, Refusal, ShipInfo, TerminalBuffers } from '../types';
import { ShipCard } from './ShipCard';

const NO_LINES: readonly string[] = [];

export interface ServersViewProps {
  ships: ShipInfo[];
  logs: TerminalBuffers;
  /** How many lines each pier's buffer has taken in since the page began. */
  received?: ReadonlyMap<string, number>;
  onStop: (pierPath: string) => Promise<Refusal>;
  onRestart: (pierPath: string, loom: LoomValue) => Promise<Refusal>;
}

/**
 * Cards are keyed by pier path, so a card's armed actions and open panels stay with its ship
 * when the list is re-read in another order. The registry may repeat a pier path; the repeat
 * count keeps such keys apart.
 */
export function shipKeys(ships: ShipInfo[]): string[] {
  const seen = new Map<string, number>();
  return ships.map((ship) => {
    const n = seen.get(ship.pierPath) ?? 0;
    seen.set(ship.pierPath, n + 1);
    return n === 0 ? ship.pierPath : `${ship.pierPath}\u0000${n}`;
  });
}

interface CardSlotProps {
  ship: ShipInfo;
  logs: readonly string[];
  received?: number;
  onStop: (pierPath: string) => Promise<Refusal>;
  onRestart: (pierPath: string, loom: LoomValue) => Promise<Refusal>;
}

// A card is drawn again only when its own ship or lines change, not whenever another ship prints.
const CardSlot = memo(function CardSlot({ ship, logs, received, onStop, onRestart }: CardSlotProps) {
  return (
    <ShipCard
      ship={ship}
      logs={logs}
      received={received}
      onStop={() => onStop(ship.pierPath)}
      onRestart={(loom) => onRestart(ship.pierPath, loom)}
    />
  );
});

export function ServersView({ ships, logs, received, onStop, onRestart }: ServersViewProps) {
  if (ships.length === 0) {
    return (
      <div className="empty-state">
        <div className="empty-icon">🖥️</div>
        <h3>No servers booted yet</h3>
        <p>Click "Boot New Server" to create your first comet</p>
      </div>
    );
  }
  const keys = shipKeys(ships);
  return (
    <>
      {ships.map((ship, i) => (
        <CardSlot
          key={keys[i]}
          ship={ship}
          logs={logs.get(ship.pierPath) ?? NO_LINES}
          received={received?.get(ship.pierPath)}
          onStop={onStop}
          onRestart={onRestart}
        />
      ))}
    </>
  );
}
