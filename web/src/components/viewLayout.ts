// The frame both one-ship views share: a centred column with a head whose text and server
// selector sit side by side and wrap in a narrow window.
import type { CSSProperties } from 'react';

export const oneShipViewStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 18,
  padding: 24,
  maxWidth: 1280,
  margin: '0 auto',
  color: 'var(--color-text-primary)',
};

export const viewHeadStyle: CSSProperties = {
  display: 'flex',
  flexWrap: 'wrap',
  justifyContent: 'space-between',
  alignItems: 'flex-end',
  gap: 16,
};

/** The text part of the head, which gives way to the selector before it wraps. */
export const viewIntroStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  minWidth: 0,
  flex: '1 1 420px',
};

/** The size and type of the two views' action buttons; each gives its own colours. */
export const actionButton: CSSProperties = {
  borderRadius: 6,
  fontSize: 12,
  fontWeight: 600,
  padding: '7px 10px',
  fontFamily: 'inherit',
  whiteSpace: 'nowrap',
};
