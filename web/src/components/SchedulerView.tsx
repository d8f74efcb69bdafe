import { useShipSelection } from '../selection';
import type { ShipInfo } from '../types';
import { EmptyViewBlock } from './EmptyViewBlock';
import { SchedulePanel } from './SchedulePanel';
import { ServerSelector } from './ServerSelector';

export interface SchedulerViewProps {
  ships: ShipInfo[];
}

export function SchedulerView({ ships }: SchedulerViewProps) {
  const { ship, select } = useShipSelection(ships);
  if (!ship) {
    return (
      <EmptyViewBlock
        className="scheduler-view"
        title="No servers available for scheduling"
        text="Boot a server first, then configure its maintenance plan here."
      />
    );
  }

  return (
    <div className="scheduler-view one-ship-view">
      <div className="view-head">
        <div className="view-intro">
          <div className="view-kicker">Global Scheduler</div>
          <h2 className="view-heading">Plan maintenance</h2>
          <p>Pick a server, review the next scheduled run, and manage each operation independently.</p>
        </div>
        <ServerSelector
          ships={ships}
          value={ship.pierPath}
          onChange={select}
          optionText={(s) => `${s.name} - ${s.pierPath}`}
        />
      </div>
      <div className="scheduler-frame">
        <SchedulePanel ship={ship} />
      </div>
    </div>
  );
}
