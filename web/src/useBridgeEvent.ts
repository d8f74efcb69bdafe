import { useEffect, useRef } from 'react';
import { listen } from './bridge';

/**
 * Listens to a native event while the component is shown, subscribing again whenever `key`
 * changes (the pier path a component follows); a null key listens to nothing. The handler may
 * change on every render; the newest one is called.
 */
export function useBridgeEvent<T>(event: string, key: string | null, handler: (payload: T) => void) {
  const current = useRef(handler);
  useEffect(() => {
    current.current = handler;
  });
  useEffect(() => {
    if (key === null) return;
    // The subscription handle arrives later; one that arrives after teardown (StrictMode's
    // second run, a quick change of ship) is cancelled at once so no event is handled twice.
    let active = true;
    let unsubscribe: (() => void) | null = null;
    listen<T>(event, (payload) => {
      if (active) current.current(payload);
    }).then(
      (cancel) => {
        if (active) unsubscribe = cancel;
        else cancel();
      },
      (err: unknown) => console.error(`listen ${event} failed:`, err),
    );
    return () => {
      active = false;
      unsubscribe?.();
    };
  }, [event, key]);
}
