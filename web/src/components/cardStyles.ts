import type { CSSProperties } from 'react';

// Looks shared by the parts of a ship card. Theme colours come from the page's variables; the
// fixed ones are chosen to read on the dark and the light card alike.

export const ERROR_RED = '#ef4444';

export const smallButton: CSSProperties = {
  padding: '3px 8px',
  fontSize: 11,
  fontWeight: 600,
  fontFamily: 'inherit',
  borderRadius: 5,
  border: '1px solid var(--color-border)',
  background: 'var(--color-bg-hover)',
  color: 'var(--color-text-secondary)',
  cursor: 'pointer',
  whiteSpace: 'nowrap',
};

export function disabledLook(disabled: boolean): CSSProperties {
  return disabled ? { cursor: 'not-allowed', opacity: 0.6 } : {};
}
