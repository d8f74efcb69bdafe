import type { LoomValue } from './types';

export interface LoomChoice {
  value: LoomValue;
  label: string;
}

// "31" is not offered: it is the runtime's own 2 GiB default, which "none" stands for.
export const loom_choices: readonly LoomChoice[] = [
  { value: 'none', label: '2 GiB (default)' },
  { value: '30', label: '1 GiB' },
  { value: '32', label: '4 GiB' },
  { value: '33', label: '8 GiB' },
  { value: '34', label: '16 GiB' },
];

/** The choice that a ship's stored loom size selects; anything not on offer selects the default. */
export function loom_choice_for(stored: string | null | undefined): LoomValue {
  if (stored === '31') return 'none';
  return loom_choices.some((c) => c.value === stored) ? (stored as LoomValue) : 'none';
}
