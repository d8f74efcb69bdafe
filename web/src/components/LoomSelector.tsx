import type { CSSProperties } from 'react';
import { loom_choices } from '../loom';
import type { LoomValue } from '../types';

/** What the chosen loom is for: restarting a stopped ship, or booting a new one. */
export type LoomPurpose = 'restart' | 'boot';

const WORDING: Record<LoomPurpose, { label: string; verb: string }> = {
  restart: { label: 'Server Memory Size (Loom)', verb: 'Restart' },
  boot: { label: 'Loom size', verb: 'Boot' },
};

export function loomSelectorLabel(purpose: LoomPurpose): string {
  return WORDING[purpose].label;
}

export function loomTooltip(purpose: LoomPurpose, value: LoomValue): string {
  const { verb } = WORDING[purpose];
  return value === 'none' ? `${verb} with Urbit's default 2 GiB loom` : `${verb} with --loom ${value}`;
}

/** How the row is drawn; the boot wizard brings its own. */
export interface LoomSelectorLook {
  container?: CSSProperties;
  label?: CSSProperties;
  row?: CSSProperties;
  button: CSSProperties;
  chosen: CSSProperties;
}

// The card's and the server view's look. The chosen button keeps dark green text on a light
// green ground in both themes, so it reads on the dark card as on the light one.
export const RESTART_LOOK: LoomSelectorLook = {
  container: { display: 'flex', flexDirection: 'column', gap: 6 },
  label: { fontSize: 11, fontWeight: 600, color: 'var(--color-text-secondary)' },
  row: { display: 'flex', flexWrap: 'wrap', gap: 6 },
  button: {
    padding: '4px 9px',
    fontSize: 11,
    fontFamily: 'inherit',
    borderRadius: 5,
    cursor: 'pointer',
    border: '1px solid var(--color-border)',
    background: 'var(--color-bg-secondary)',
    color: 'var(--color-text-secondary)',
    fontWeight: 500,
  },
  chosen: {
    border: '1px solid #10b981',
    background: '#d1fae5',
    color: '#047857',
    fontWeight: 700,
  },
};

export interface LoomSelectorProps {
  value: LoomValue;
  onChange: (value: LoomValue) => void;
  purpose: LoomPurpose;
  look?: LoomSelectorLook;
}

export function LoomSelector({ value, onChange, purpose, look = RESTART_LOOK }: LoomSelectorProps) {
  return (
    <div className="loom-selector" style={look.container}>
      <span style={look.label}>{loomSelectorLabel(purpose)}</span>
      <div role="group" aria-label={loomSelectorLabel(purpose)} style={look.row}>
        {loom_choices.map((choice) => {
          const chosen = choice.value === value;
          return (
            <button
              key={choice.value}
              type="button"
              title={loomTooltip(purpose, choice.value)}
              aria-pressed={chosen}
              style={chosen ? { ...look.button, ...look.chosen } : look.button}
              onClick={() => onChange(choice.value)}
            >
              {choice.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
