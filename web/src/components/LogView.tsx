import { memo, useEffect, useRef } from 'react';

// The program's own lines are green, the ship's blue (`.log-line` in styles.css). The colour
// comes from a class, not a style on each row: a flooding terminal adds and drops thousands of
// rows a second, and rows that share their style cost the page far less to draw.
function lineClass(line: string): string {
  return line.startsWith('[zorvek]') ? 'log-line log-line-zorvek' : 'log-line';
}

/**
 * A row's key is its text and how many equal lines come before it. When the oldest lines drop
 * off a full terminal, the rows still shown keep their keys, so only the new lines are drawn
 * instead of every row taking its neighbour's text.
 */
export function rowKeys(lines: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return lines.map((line) => {
    const n = seen.get(line) ?? 0;
    seen.set(line, n + 1);
    return `${n}:${line}`;
  });
}

const Row = memo(function Row({ line }: { line: string }) {
  return <div className={lineClass(line)}>{line}</div>;
});

export interface LogViewProps {
  logs: readonly string[];
}

export function LogView({ logs }: LogViewProps) {
  const endRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // jsdom has no scrollIntoView; the guard keeps component tests quiet.
    endRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
  }, [logs]);

  return (
    <div className="log-view">
      {rowKeys(logs).map((key, i) => (
        <Row key={key} line={logs[i]} />
      ))}
      <div ref={endRef} />
    </div>
  );
}
