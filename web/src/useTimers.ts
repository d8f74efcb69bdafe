import { useCallback, useEffect, useRef } from 'react';

/**
 * `after(fn, ms)` runs fn once after ms, unless the component has gone by then: every timer still
 * pending is cancelled when it goes, so none changes a view that is no longer shown.
 */
export function useTimers() {
  const pending = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const all = pending.current;
    return () => {
      for (const t of all) clearTimeout(t);
      all.clear();
    };
  }, []);
  return useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      pending.current.delete(t);
      fn();
    }, ms);
    pending.current.add(t);
    return t;
  }, []);
}
