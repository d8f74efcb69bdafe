// Both one-ship views pick their ship from the page's list by the same rule.
import { useEffect, useState } from 'react';
import type { ShipInfo } from './types';

/** The ship a view shows: the selected one, else the first of the list. */
export function shownShip(ships: readonly ShipInfo[], selected: string): ShipInfo | undefined {
  return ships.find((ship) => ship.pierPath === selected) ?? ships[0];
}

/**
 * The selection after a change of the list: empty for an empty list, the first ship's pier path
 * when the selected one has left the list.
 */
export function followSelection(ships: readonly ShipInfo[], selected: string): string {
  if (ships.length === 0) return '';
  return ships.some((ship) => ship.pierPath === selected) ? selected : ships[0].pierPath;
}

/** The selected pier path of a one-ship view, kept on a ship of the list as the list changes. */
export function useShipSelection(ships: readonly ShipInfo[]) {
  const [selected, setSelected] = useState(() => ships[0]?.pierPath ?? '');
  const followed = followSelection(ships, selected);
  useEffect(() => {
    if (followed !== selected) setSelected(followed);
  }, [followed, selected]);
  return { ship: shownShip(ships, selected), select: setSelected };
}
