import { useEffect, useRef, useState } from 'react';
import { invoke } from './bridge';

export interface SigilState {
  /** The sigil's SVG text, or null while there is none. */
  sigil: string | null;
  rendering: boolean;
}

/**
 * Renders the sigil of a ship's azimuth name at `size` px, again whenever the name or the pier
 * changes. A reply for an earlier name or pier, or one that comes after the view is gone, is
 * dropped so it never shows on another ship.
 */
export function useSigil(
  azimuthName: string,
  pierPath: string,
  size: number,
  onError?: (err: unknown) => void,
): SigilState {
  const patp = azimuthName.trim();
  const [state, setState] = useState<SigilState>({ sigil: null, rendering: patp !== '' });
  // Reporting only: a new handler on every render must not render the sigil again.
  const report = useRef(onError);
  report.current = onError;

  useEffect(() => {
    if (!patp) {
      setState({ sigil: null, rendering: false });
      return;
    }
    let current = true;
    setState({ sigil: null, rendering: true });
    invoke('render_sigil', { patp, icon: true, size, margin: false }).then(
      (svg) => {
        if (current) setState({ sigil: svg, rendering: false });
      },
      (err: unknown) => {
        if (!current) return;
        report.current?.(err);
        setState({ sigil: null, rendering: false });
      },
    );
    return () => {
      current = false;
    };
  }, [patp, pierPath, size]);

  return state;
}
