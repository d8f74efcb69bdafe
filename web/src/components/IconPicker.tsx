import { useEffect, useState } from 'react';
import { errorText, invoke } from '../bridge';
import { iconSrc, isPageIconPath } from '../shipIcon';

export interface IconPickerProps {
  open: boolean;
  /** The card's current icon path, whose tile is marked. */
  current: string;
  onChoose: (iconPath: string) => void;
  onClose: () => void;
}

function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function Tile({ path, chosen, onChoose }: { path: string; chosen: boolean; onChoose: () => void }) {
  return (
    <button type="button" className="icon-tile" title={path} aria-pressed={chosen} onClick={onChoose}>
      <span className="icon-well">
        {isPageIconPath(path) && <img src={iconSrc(path)} alt="" width={42} height={42} />}
      </span>
      <span className="icon-tile-name">{fileName(path)}</span>
    </button>
  );
}

/**
 * The icon picker of one card. It stays with the card while closed, so the list it loaded is
 * still there at the next opening; opening with an empty list and no load running loads it.
 */
export function IconPicker({ open, current, onChoose, onClose }: IconPickerProps) {
  const [icons, setIcons] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');

  const load = () => {
    setLoading(true);
    setError('');
    invoke('list_public_svg_icons').then(
      (list) => {
        setIcons(Array.isArray(list) ? list.filter((p) => typeof p === 'string') : []);
        setLoading(false);
      },
      (err: unknown) => {
        console.error('list_public_svg_icons failed:', err);
        setError(errorText(err));
        setLoading(false);
      },
    );
  };

  useEffect(() => {
    if (open && icons.length === 0 && !loading) load();
    // Only an opening loads; a list that comes back empty waits for the next one.
  }, [open]);

  if (!open) return null;

  let body;
  if (loading) body = <p className="icon-picker-note">Loading SVG icons...</p>;
  else if (icons.length === 0) body = <p className="icon-picker-note">No SVG icons found in public.</p>;
  else
    body = (
      <div className="icon-grid">
        {icons.map((path, i) => (
          <Tile key={`${i}:${path}`} path={path} chosen={path === current} onChoose={() => onChoose(path)} />
        ))}
      </div>
    );

  return (
    <div className="icon-picker" onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Choose Server Icon"
        className="icon-picker-dialog"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="icon-picker-head">
          <h3>Choose Server Icon</h3>
          <button type="button" className="small-button" onClick={() => onChoose('')}>
            Use Urbit Sigil
          </button>
          <button type="button" className="small-button" disabled={loading} onClick={load}>
            Reload
          </button>
          <button type="button" className="small-button" onClick={onClose}>
            Close
          </button>
        </div>
        {error && <div className="form-error icon-picker-error">{error}</div>}
        {body}
      </div>
    </div>
  );
}
