// Stand-ins for the components the root hands props to, so tests can read and call those props.
import { useState } from 'react';
import type { ShipCardProps } from '../src/components/ShipCard';
import type { ServerInfoViewProps } from '../src/components/ServerInfoView';
import type { BootWizardProps } from '../src/components/BootWizard';
import type { SchedulerViewProps } from '../src/components/SchedulerView';

export const seen = {
  cards: [] as ShipCardProps[],
  serverInfo: null as ServerInfoViewProps | null,
  bootWizard: null as BootWizardProps | null,
  reset() {
    this.cards = [];
    this.serverInfo = null;
    this.bootWizard = null;
  },
  /** Props of the card most recently rendered for a pier. */
  card(pierPath: string): ShipCardProps | undefined {
    return [...this.cards].reverse().find((p) => p.ship.pierPath === pierPath);
  },
};

let cardInstances = 0;

export const shipCardModule = {
  ShipCard(props: ShipCardProps) {
    // A number per mounted card, to tell whether React kept a card or made a new one.
    const [instance] = useState(() => ++cardInstances);
    seen.cards.push(props);
    return (
      <article data-testid="card" className="ship-card" data-pier={props.ship.pierPath} data-instance={instance}>
        {props.ship.name}
      </article>
    );
  },
};

export const serverInfoModule = {
  ServerInfoView(props: ServerInfoViewProps) {
    seen.serverInfo = props;
    return <div data-testid="server-info" />;
  },
};

export const schedulerViewModule = {
  SchedulerView(props: SchedulerViewProps) {
    return <div data-testid="scheduler">{props.ships.length}</div>;
  },
};

export const bootWizardModule = {
  BootWizard(props: BootWizardProps) {
    seen.bootWizard = props;
    return <div data-testid="boot-wizard">wizard</div>;
  },
};
