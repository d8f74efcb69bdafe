import type { CSSProperties } from 'react';
import { icon_src, is_page_icon_path } from '../shipIcon';
import { ERROR_RED, disabledLook, smallButton } from './cardStyles';

export interface IconPickerProps {
  icons: readonly string[];
  loading: boolean;
  error: string;
  current: string;
  onChoose: (iconPath: string) => void;
  onReload: () => void;
  onClose: () => void;
}

const backdropStyle: CSSProperties = {
  position: 'fixed',
  inset: 0,
  background: 'rgba(2, 6, 23, 0.7)',
  zIndex: 1200,
  padding: 20,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
};

const dialogStyle: CSSProperties = {
  width: 'min(860px, 100%)',
  maxHeight: '80vh',
  display: 'flex',
  flexDirection: 'column',
  gap: 12,
  padding: 18,
  borderRadius: 12,
  background: 'var(--color-bg-tertiary)',
  border: '1px solid var(--color-border)',
  color: 'var(--color-text-primary)',
  boxShadow: '0 20px 50px rgba(0, 0, 0, 0.45)',
};

// The icons draw black outlines, so they sit on a light well in both themes.
export const ICON_WELL: CSSProperties = {
  width: 54,
  height: 54,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  borderRadius: 8,
  background: '#f8fafc',
};

function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function Tile({ path, chosen, onChoose }: { path: string; chosen: boolean; onChoose: () => void }) {
  return (
    <button
      type="button"
      className="icon-tile"
      title={path}
      aria-pressed={chosen}
      onClick={onChoose}
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 6,
        padding: '10px 6px 8px',
        minWidth: 0,
        borderRadius: 8,
        cursor: 'pointer',
        fontFamily: 'inherit',
        // A chosen tile keeps dark text on its light green ground in both themes.
        border: chosen ? '2px solid #10b981' : '1px solid var(--color-border)',
        background: chosen ? '#d1fae5' : 'var(--color-bg-secondary)',
        color: chosen ? '#065f46' : 'var(--color-text-secondary)',
      }}
    >
      <span style={ICON_WELL}>
        {is_page_icon_path(path) && (
          <img src={icon_src(path)} alt="" width={42} height={42} style={{ objectFit: 'contain' }} />
        )}
      </span>
      <span
        style={{
          fontSize: 10,
          maxWidth: '100%',
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          whiteSpace: 'nowrap',
        }}
      >
        {fileName(path)}
      </span>
    </button>
  );
}

export function IconPicker({ icons, loading, error, current, onChoose, onReload, onClose }: IconPickerProps) {
  let body;
  if (loading) body = <p style={{ fontSize: 13, color: 'var(--color-text-secondary)' }}>Loading SVG icons...</p>;
  else if (icons.length === 0)
    body = <p style={{ fontSize: 13, color: 'var(--color-text-secondary)' }}>No SVG icons found in public.</p>;
  else
    body = (
      <div
        className="icon-grid"
        style={{
          display: 'grid',
          gridTemplateColumns: 'repeat(auto-fill, minmax(110px, 1fr))',
          gap: 8,
          overflowY: 'auto',
          minHeight: 0,
          paddingRight: 2,
        }}
      >
        {icons.map((path, i) => (
          <Tile key={`${i}:${path}`} path={path} chosen={path === current} onChoose={() => onChoose(path)} />
        ))}
      </div>
    );

  return (
    <div className="icon-picker" style={backdropStyle} onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Choose Server Icon"
        style={dialogStyle}
        onClick={(e) => e.stopPropagation()}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
          <h3 style={{ fontSize: 15, fontWeight: 700, marginRight: 'auto' }}>Choose Server Icon</h3>
          <button type="button" style={smallButton} onClick={() => onChoose('')}>
            Use Urbit Sigil
          </button>
          <button type="button" disabled={loading} style={{ ...smallButton, ...disabledLook(loading) }} onClick={onReload}>
            Reload
          </button>
          <button type="button" style={smallButton} onClick={onClose}>
            Close
          </button>
        </div>
        {error && <div style={{ color: ERROR_RED, fontSize: 12 }}>{error}</div>}
        {body}
      </div>
    </div>
  );
}
