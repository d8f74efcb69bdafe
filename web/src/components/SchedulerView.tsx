import type { CSSProperties } from 'react';
import { useShipSelection } from '../selection';
import type { ShipInfo } from '../types';
import { EmptyViewBlock } from './EmptyViewBlock';
import { SchedulePanel } from './SchedulePanel';
import { ServerSelector } from './ServerSelector';
import { oneShipViewStyle, viewHeadStyle, viewIntroStyle } from './viewLayout';

export interface SchedulerViewProps {
  ships: ShipInfo[];
}

export function SchedulerView({ ships }: SchedulerViewProps) {
  const { ship, select } = useShipSelection(ships);
  if (!ship) {
    return (
      <EmptyViewBlock
        className="scheduler-view"
        title="No servers available for scheduling"
        text="Boot a server first, then configure its maintenance plan here."
      />
    );
  }

  return (
    <div className="scheduler-view" style={oneShipViewStyle}>
      <div style={viewHeadStyle}>
        <div style={{ ...viewIntroStyle, gap: 6 }}>
          <div style={kickerStyle}>Global Scheduler</div>
          {/* Near-white on the dark page; a fixed white would vanish on the light one. */}
          <h2 style={{ fontSize: 22, fontWeight: 700, color: 'var(--color-text-primary)' }}>Plan maintenance</h2>
          <p style={{ fontSize: 13, color: '#94a3b8', maxWidth: 640 }}>
            Pick a server, review the next scheduled run, and manage each operation independently.
          </p>
        </div>
        <ServerSelector
          ships={ships}
          value={ship.pierPath}
          onChange={select}
          optionText={(s) => `${s.name} - ${s.pierPath}`}
        />
      </div>
      <div style={frameStyle}>
        <SchedulePanel ship={ship} />
      </div>
    </div>
  );
}

const kickerStyle: CSSProperties = {
  fontSize: 11,
  fontWeight: 700,
  textTransform: 'uppercase',
  letterSpacing: '0.08em',
  color: '#60a5fa',
};

const frameStyle: CSSProperties = {
  borderRadius: 14,
  border: '1px solid #1e293b',
  background: '#0b1220',
  boxShadow: '0 18px 50px rgba(2, 6, 23, 0.35)',
  overflow: 'hidden',
};
