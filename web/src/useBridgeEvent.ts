import { useEffect, useRef } from 'react';
import { listen } from './bridge';

export interface BridgeEventOptions {
  /** Subscribes again whenever this changes (the pier path a component follows). */
  key?: string;
  /** Listens only while true. */
  enabled?: boolean;
}

/**
 * Listens to one native event, or to each of several with the same handler, while the component
 * is shown. The handler may change on every render; the newest one is called.
 */
export function useBridgeEvent<T>(
  events: string | readonly string[],
  handler: (payload: T) => void,
  { key = '', enabled = true }: BridgeEventOptions = {},
) {
  const current = useRef(handler);
  useEffect(() => {
    current.current = handler;
  });
  const names = typeof events === 'string' ? events : events.join('\n');
  useEffect(() => {
    if (!enabled) return;
    // A subscription handle arrives later; one that arrives after teardown (StrictMode's second
    // run, a quick change of ship) is cancelled at once so no event is handled twice.
    let active = true;
    const unsubscribers: Array<() => void> = [];
    for (const event of names.split('\n')) {
      listen<T>(event, (payload) => {
        if (active) current.current(payload);
      }).then(
        (cancel) => {
          if (active) unsubscribers.push(cancel);
          else cancel();
        },
        (err: unknown) => console.error(`listen ${event} failed:`, err),
      );
    }
    return () => {
      active = false;
      for (const cancel of unsubscribers.splice(0)) cancel();
    };
  }, [names, key, enabled]);
}
