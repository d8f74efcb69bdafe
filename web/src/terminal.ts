import type { TerminalBuffers } from './types';

// Lines a buffer keeps before the new one is added; a buffer never exceeds this plus one.
export const TERMINAL_KEEP = 300;

/** Returns new buffers with `line` added to the pier's buffer and its oldest lines dropped. */
export function appendTerminalLine(
  buffers: TerminalBuffers,
  pierPath: string,
  line: string,
): TerminalBuffers {
  const next = new Map(buffers);
  const old = buffers.get(pierPath) ?? [];
  next.set(pierPath, [...old.slice(-TERMINAL_KEEP), line]);
  return next;
}
