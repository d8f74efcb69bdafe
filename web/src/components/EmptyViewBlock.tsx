import type { CSSProperties } from 'react';
import { oneShipViewStyle } from './viewLayout';

/** What a one-ship view shows while the list holds no ship, in the view's own frame. */
export function EmptyViewBlock({ className, title, text }: { className: string; title: string; text: string }) {
  return (
    <div className={className} style={oneShipViewStyle}>
      <div className="empty-view" style={blockStyle}>
        {/* Light grey on the dark page; a fixed light grey would all but vanish on the light one. */}
        <div style={{ fontSize: 20, fontWeight: 700, color: 'var(--color-text-primary)' }}>{title}</div>
        <div style={{ fontSize: 14, color: '#64748b' }}>{text}</div>
      </div>
    </div>
  );
}

const blockStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 8,
  padding: '80px 24px',
  minHeight: '50vh',
  textAlign: 'center',
};
