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

/** The same for many lines at once, in their order: each buffer is copied once. */
export function appendTerminalLines(
  buffers: TerminalBuffers,
  lines: ReadonlyArray<readonly [pierPath: string, line: string]>,
): TerminalBuffers {
  if (lines.length === 0) return buffers;
  const grown = new Map<string, string[]>();
  for (const [pierPath, line] of lines) {
    let buffer = grown.get(pierPath);
    if (!buffer) {
      buffer = [...(buffers.get(pierPath) ?? [])];
      grown.set(pierPath, buffer);
    }
    buffer.push(line);
  }
  const next = new Map(buffers);
  for (const [pierPath, buffer] of grown) next.set(pierPath, buffer.slice(-(TERMINAL_KEEP + 1)));
  return next;
}
