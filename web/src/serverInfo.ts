// What the server information view shows of one ship record.
import { format_pier_size } from './format';
import type { ShipInfo } from './types';

/** The loom a ship starts with, as the field grid names it. */
export function loom_size_label(loomSize: string | null | undefined): string {
  if (loomSize == null || loomSize === '' || loomSize === 'none' || loomSize === '31') {
    return '2 GiB (default)';
  }
  return `--loom ${loomSize}`;
}

/** The nickname, else the Azimuth name, else the runtime's name. */
export function shipDisplayName(ship: Pick<ShipInfo, 'nickname' | 'azimuthName' | 'name'>): string {
  return ship.nickname || ship.azimuthName || ship.name;
}

export interface InfoField {
  label: string;
  value: string;
}

const EMPTY = '--';

function text(value: string | null | undefined): string {
  return value == null || value === '' ? EMPTY : value;
}

function decimal(value: number | null | undefined): string {
  return value == null ? EMPTY : String(value);
}

/** The sixteen cells of the field grid, in order; an absent or empty value reads "--". */
export function serverInfoFields(ship: ShipInfo): InfoField[] {
  return [
    { label: 'Nickname', value: text(ship.nickname) },
    { label: 'Name', value: text(ship.name) },
    { label: 'Azimuth name', value: text(ship.azimuthName) },
    { label: 'Ship icon', value: text(ship.shipIcon) },
    { label: 'Pier path', value: text(ship.pierPath) },
    { label: 'URL', value: text(ship.url) },
    { label: 'Status', value: text(ship.status) },
    { label: 'Binary path', value: text(ship.binaryPath) },
    { label: 'PID', value: decimal(ship.pid) },
    { label: 'Loopback port', value: decimal(ship.loopbackPort) },
    { label: 'Pier size', value: ship.pierSizeBytes == null ? EMPTY : format_pier_size(ship.pierSizeBytes) },
    { label: 'Runtime version', value: text(ship.runtimeVersion) },
    { label: 'Next Runtime version', value: text(ship.nextRev) },
    { label: 'Zuse version', value: text(ship.zuseVersion) },
    { label: 'Conn port', value: text(ship.connPort) },
    { label: 'Loom size', value: loom_size_label(ship.loomSize) },
  ];
}

export type StatusTone = 'booting' | 'running' | 'stopped';

/** The badge of a status; a status the page has no colours for looks stopped. */
export function statusBadge(status: string): { tone: StatusTone; label: string } {
  const tone: StatusTone = status === 'booting' || status === 'running' ? status : 'stopped';
  return { tone, label: status.charAt(0).toUpperCase() + status.slice(1) };
}
