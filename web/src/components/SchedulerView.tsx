import type { CSSProperties } from 'react';
import { useShipSelection } from '../selection';
import type { ShipInfo } from '../types';
import { EmptyViewBlock } from './EmptyViewBlock';
import { SchedulePanel } from './SchedulePanel';
import { ServerSelector } from './ServerSelector';

export interface SchedulerViewProps {
  ships: ShipInfo[];
}

export function SchedulerView({ ships }: SchedulerViewProps) {
  const { ship, select } = useShipSelection(ships);
  if (!ship) {
    return (
      <div className="scheduler-view" style={viewStyle}>
        <EmptyViewBlock
          title="No servers available for scheduling"
          text="Boot a server first, then configure its maintenance plan here."
        />
      </div>
    );
  }

  return (
    <div className="scheduler-view" style={viewStyle}>
      <div style={headerStyle}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 6, minWidth: 0, flex: '1 1 420px' }}>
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

const viewStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 18,
  padding: 24,
  maxWidth: 1280,
  margin: '0 auto',
};

const headerStyle: CSSProperties = {
  display: 'flex',
  flexWrap: 'wrap',
  justifyContent: 'space-between',
  alignItems: 'flex-end',
  gap: 16,
};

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
