import type { CSSProperties } from 'react';
import { useShipSelection } from '../selection';
import type { ShipInfo } from '../types';
import { SchedulePanel } from './SchedulePanel';

export interface SchedulerViewProps {
  ships: ShipInfo[];
}

export function SchedulerView({ ships }: SchedulerViewProps) {
  const { ship, select } = useShipSelection(ships);
  if (!ship) {
    return (
      <div className="scheduler-view" style={viewStyle}>
        <div style={emptyStyle}>
          <div style={{ fontSize: 20, fontWeight: 700, color: '#cbd5e1' }}>No servers available for scheduling</div>
          <div style={{ fontSize: 14, color: '#64748b' }}>
            Boot a server first, then configure its maintenance plan here.
          </div>
        </div>
      </div>
    );
  }

  return (
    <div className="scheduler-view" style={viewStyle}>
      <div style={headerStyle}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
          <div style={kickerStyle}>Global Scheduler</div>
          {/* Near-white on the dark page; a fixed white would vanish on the light one. */}
          <h2 style={{ fontSize: 22, fontWeight: 700, color: 'var(--color-text-primary)' }}>Plan maintenance</h2>
          <p style={{ fontSize: 13, color: '#94a3b8', maxWidth: 640 }}>
            Pick a server, review the next scheduled run, and manage each operation independently.
          </p>
        </div>
        <label style={selectorStyle}>
          <span style={{ fontSize: 11, fontWeight: 700, textTransform: 'uppercase', color: '#64748b' }}>
            Server
          </span>
          <select value={ship.pierPath} onChange={(e) => select(e.target.value)} style={selectStyle}>
            {ships.map((s, i) => (
              <option key={`${i}:${s.pierPath}`} value={s.pierPath}>
                {s.name} - {s.pierPath}
              </option>
            ))}
          </select>
        </label>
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

const emptyStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 8,
  padding: '80px 24px',
  minHeight: '50vh',
  textAlign: 'center',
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

const selectorStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 6,
  minWidth: 320,
  maxWidth: 520,
};

const selectStyle: CSSProperties = {
  borderRadius: 8,
  border: '1px solid #334155',
  background: '#0f172a',
  color: '#e2e8f0',
  padding: '10px 12px',
  fontSize: 13,
  fontFamily: 'inherit',
};

const frameStyle: CSSProperties = {
  borderRadius: 14,
  border: '1px solid #1e293b',
  background: '#0b1220',
  boxShadow: '0 18px 50px rgba(2, 6, 23, 0.35)',
  overflow: 'hidden',
};
