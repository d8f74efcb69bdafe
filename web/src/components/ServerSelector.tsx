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

// The window's web view draws a plain list in the system's light look, whatever colours it is
// given; drawn by the page instead, it keeps its dark face and light text in both themes.
const CHEVRON =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='12' height='8'%3E" +
  "%3Cpath d='M1 1l5 5 5-5' fill='none' stroke='%23e2e8f0' stroke-width='2'/%3E%3C/svg%3E\")";

const selectStyle: CSSProperties = {
  appearance: 'none',
  WebkitAppearance: 'none',
  borderRadius: 8,
  border: '1px solid #334155',
  backgroundColor: '#0f172a',
  backgroundImage: CHEVRON,
  backgroundRepeat: 'no-repeat',
  backgroundPosition: 'right 12px center',
  color: '#e2e8f0',
  padding: '10px 36px 10px 12px',
  fontSize: 13,
  fontFamily: 'inherit',
  width: '100%',
};
