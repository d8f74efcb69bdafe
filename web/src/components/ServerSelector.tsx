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
    <label className="server-selector">
      <span className="server-selector-caption">Server</span>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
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
