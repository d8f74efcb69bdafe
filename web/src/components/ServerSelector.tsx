import type { CSSProperties } from 'react';
import type { ShipInfo } from '../types';

export interface ServerSelectorProps {
  ships: readonly ShipInfo[];
  value: string;
  onChange: (pierPath: string) => void;
  optionText: (ship: ShipInfo) => string;
}

/** The "Server" caption over a drop-down of every ship, valued by pier path. */
export function ServerSelector({ ships, value, onChange, optionText }: ServerSelectorProps) {
  return (
    <label className="server-selector" style={selectorStyle}>
      <span style={captionStyle}>Server</span>
      <select value={value} onChange={(e) => onChange(e.target.value)} style={selectStyle}>
        {ships.map((ship, i) => (
          // The ships file may repeat a pier path, so the position keeps the keys apart.
          <option key={`${i}:${ship.pierPath}`} value={ship.pierPath}>
            {optionText(ship)}
          </option>
        ))}
      </select>
    </label>
  );
}

const selectorStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 6,
  minWidth: 320,
  maxWidth: 520,
  flex: '0 1 520px',
};

const captionStyle: CSSProperties = {
  fontSize: 11,
  fontWeight: 700,
  textTransform: 'uppercase',
  color: '#64748b',
};

const selectStyle: CSSProperties = {
  borderRadius: 8,
  border: '1px solid #334155',
  background: '#0f172a',
  color: '#e2e8f0',
  padding: '10px 12px',
  fontSize: 13,
  fontFamily: 'inherit',
  width: '100%',
};
