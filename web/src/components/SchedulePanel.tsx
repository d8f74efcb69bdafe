import type { ShipInfo } from '../types';

export interface SchedulePanelProps {
  ship: ShipInfo;
}

// Mounting point for one ship's maintenance schedules.
export function SchedulePanel(_props: SchedulePanelProps) {
  return <div className="schedule-panel" />;
}
