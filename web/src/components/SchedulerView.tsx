import type { ShipInfo } from '../types';

export interface SchedulerViewProps {
  ships: ShipInfo[];
}

// Mounting point for the "Scheduler" view.
export function SchedulerView(_props: SchedulerViewProps) {
  return <div className="scheduler-view" />;
}
