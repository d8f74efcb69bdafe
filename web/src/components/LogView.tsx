import { useEffect, useRef, type CSSProperties } from 'react';

// The terminal keeps its own dark palette in both themes.
const boxStyle: CSSProperties = {
  height: 280,
  overflowY: 'auto',
  background: '#0d1117',
  fontFamily: 'monospace',
  fontSize: 12,
  padding: 12,
  borderRadius: 6,
  whiteSpace: 'pre-wrap',
  wordBreak: 'break-all',
};

export const ZORVEK_LINE_COLOR = '#3fb950';
export const SHIP_LINE_COLOR = '#58a6ff';

export function lineColor(line: string): string {
  return line.startsWith('[zorvek]') ? ZORVEK_LINE_COLOR : SHIP_LINE_COLOR;
}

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
    <div className="log-view" style={boxStyle}>
      {logs.map((line, i) => (
        <div key={i} style={{ color: lineColor(line) }}>
          {line}
        </div>
      ))}
      <div ref={endRef} />
    </div>
  );
}
