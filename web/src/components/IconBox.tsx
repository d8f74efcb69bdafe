import type { ReactNode } from 'react';
import { iconSrc, isPageIconPath, sigilSrc } from '../shipIcon';

export interface IconBoxProps {
  /** "card" (60 px box, 45 px picture) or "info" (51 px box, 39 px picture). */
  place: 'card' | 'info';
  azimuthName: string;
  /** The icon path to show first, or an empty text. */
  iconPath: string;
  /** The alternative text of the icon picture. */
  iconAlt: string;
  sigil: string | null;
  rendering: boolean;
  /** Called when the icon picture fails to load; without it a failed picture stays shown. */
  onIconFailed?: () => void;
}

const PICTURE_SIZE = { card: 45, info: 39 } as const;

/** A ship's picture: its icon, else its sigil, else a placeholder. */
export function IconBox({ place, azimuthName, iconPath, iconAlt, sigil, rendering, onIconFailed }: IconBoxProps) {
  const size = PICTURE_SIZE[place];
  // The ships file is free text: only a picture of the page's own origin is loaded.
  const showsIcon = iconPath !== '' && isPageIconPath(iconPath);
  let content: ReactNode;
  if (showsIcon) {
    content = <img src={iconSrc(iconPath)} alt={iconAlt} width={size} height={size} onError={onIconFailed} />;
  } else if (sigil !== null) {
    content = (
      <img
        src={sigilSrc(sigil)}
        alt={azimuthName ? `${azimuthName} sigil` : 'Urbit ship sigil'}
        width={size}
        height={size}
      />
    );
  } else {
    content = <span className="icon-box-placeholder">{rendering ? '...' : '🛸'}</span>;
  }
  return (
    <div
      className={`icon-box icon-box-${place}${showsIcon ? ' shows-icon' : ''}${place === 'card' ? ' ship-icon' : ' info-icon-box'}`}
      title={azimuthName || 'Urbit ship'}
    >
      {content}
    </div>
  );
}
