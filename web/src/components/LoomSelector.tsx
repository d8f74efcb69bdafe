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

export interface LoomSelectorProps {
  value: LoomValue;
  onChange: (value: LoomValue) => void;
  purpose: LoomPurpose;
}

/** The loom choices under their label. The boot wizard's row takes the wizard's colours. */
export function LoomSelector({ value, onChange, purpose }: LoomSelectorProps) {
  return (
    <div className={`loom-selector for-${purpose}`}>
      <span className="loom-selector-label">{loomSelectorLabel(purpose)}</span>
      <div role="group" aria-label={loomSelectorLabel(purpose)} className="loom-choices">
        {loom_choices.map((choice) => (
          <button
            key={choice.value}
            type="button"
            className="loom-choice"
            title={loomTooltip(purpose, choice.value)}
            aria-pressed={choice.value === value}
            onClick={() => onChange(choice.value)}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </div>
  );
}
