import type { CSSProperties } from 'react';
import type { LoomValue, ShipInfo } from '../types';

export interface ShipCardProps {
  ship: ShipInfo;
  logs: readonly string[];
  onStop: () => void;
  onRestart: (loom: LoomValue) => void;
}

const cardStyle: CSSProperties = {
  minWidth: 450,
  minHeight: 280,
  borderRadius: 10,
  padding: 16,
  background: 'var(--color-bg-tertiary)',
  border: '1px solid var(--color-border)',
  display: 'flex',
  flexDirection: 'column',
  gap: 8,
};

// Mounting point: the full card (panels, actions, icon, sigil) lands here later.
export function ShipCard({ ship }: ShipCardProps) {
  return (
    <article className="ship-card" style={cardStyle}>
      <strong style={{ fontSize: 15 }}>{ship.name}</strong>
      <span style={{ color: 'var(--color-text-secondary)', fontSize: 12 }}>{ship.status}</span>
    </article>
  );
}
