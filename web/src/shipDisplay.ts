import type { ShipInfo } from './types';

/** The card's title: the nickname, else the azimuth name, else the folder's ship name. */
export function shipTitle(ship: Pick<ShipInfo, 'nickname' | 'azimuthName' | 'name'>): string {
  const nickname = (ship.nickname ?? '').trim();
  if (nickname) return nickname;
  if (ship.azimuthName) return ship.azimuthName;
  return ship.name;
}

/** The azimuth name under a nickname title, or null when there is no second line. */
export function shipSubtitle(ship: Pick<ShipInfo, 'nickname' | 'azimuthName'>): string | null {
  return (ship.nickname ?? '').trim() && ship.azimuthName ? ship.azimuthName : null;
}

export type StatusTone = 'booting' | 'running' | 'stopped';

const STATUS_DISPLAY: Record<string, { label: string; tone: StatusTone }> = {
  booting: { label: '⏳ Booting', tone: 'booting' },
  running: { label: '● Running', tone: 'running' },
  stopped: { label: '○ Stopped', tone: 'stopped' },
};

/** The status label and its colours (a class of the style sheet); any other status looks stopped. */
export function statusDisplay(status: string): { label: string; tone: StatusTone } {
  return Object.prototype.hasOwnProperty.call(STATUS_DISPLAY, status)
    ? STATUS_DISPLAY[status]
    : { label: status, tone: 'stopped' };
}

/**
 * Whether an address may be handed to the system's opener. The web address comes from the
 * runtime's own output, so only plain web addresses are opened, never a file, a program or any
 * other scheme the system would act on.
 */
export function isWebAddress(url: string): boolean {
  if (!/^https?:\/\//i.test(url)) return false;
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}
