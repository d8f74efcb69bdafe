import { useCallback, useEffect, useRef, useState } from 'react';

/** How long every button that asks for a second press stays armed after the first. */
export const ARM_MS = 3_000;

export interface Arming {
  armed: boolean;
  /** A first press arms; a press while armed disarms and runs `confirm`. */
  press: (confirm: () => void) => void;
  disarm: () => void;
}

/**
 * A button that asks for a second press: the first one arms it, and it disarms by itself
 * `ms` after that press. Each press starts its own wait, so an older timer never disarms a
 * newer arming; a pending timer ends with the component.
 */
export function useArming(ms: number = ARM_MS): Arming {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const armedRef = useRef(false);

  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  useEffect(() => cancel, [cancel]);

  const disarm = useCallback(() => {
    cancel();
    armedRef.current = false;
    setArmed(false);
  }, [cancel]);

  const press = useCallback(
    (confirm: () => void) => {
      cancel();
      if (armedRef.current) {
        armedRef.current = false;
        setArmed(false);
        confirm();
        return;
      }
      armedRef.current = true;
      setArmed(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        armedRef.current = false;
        setArmed(false);
      }, ms);
    },
    [cancel, ms],
  );

  return { armed, press, disarm };
}
