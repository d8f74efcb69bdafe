import { memo, useEffect, useLayoutEffect, useRef } from 'react';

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

/** A stretch of the window from top to bottom, in window pixels. */
export interface Span {
  top: number;
  bottom: number;
}

// Half a pixel either way: fractional layouts put an edge that lines up a hair past another.
const SLACK = 0.5;

/** Whether the box's lower edge, where its newest line stands, lies inside the view. */
export function endInView(box: Span, view: Span): boolean {
  return box.bottom >= view.top - SLACK && box.bottom <= view.bottom + SLACK;
}

/**
 * How far a scroll area must move (down when positive) to show the box's lower edge: just far
 * enough when the box lies below the view, so that it ends at the view's foot; to the box's top
 * when it lies wholly above. Nothing when its lower edge already shows.
 */
export function scrollToShowEnd(box: Span, view: Span): number {
  if (endInView(box, view)) return 0;
  return box.bottom > view.bottom ? box.bottom - view.bottom : box.top - view.top;
}

/** The areas around the element that scroll it up and down, the nearest first. */
function scrollAreas(el: Element): HTMLElement[] {
  const areas: HTMLElement[] = [];
  for (let e = el.parentElement; e; e = e.parentElement) {
    const { overflowY } = getComputedStyle(e);
    if (overflowY === 'auto' || overflowY === 'scroll') areas.push(e);
  }
  return areas;
}

/** What the area shows of its content: inside its edges, in window pixels. */
function viewOf(area: HTMLElement): Span {
  const top = area.getBoundingClientRect().top + area.clientTop;
  return { top, bottom: top + area.clientHeight };
}

function spanOf(el: Element): Span {
  const { top, bottom } = el.getBoundingClientRect();
  return { top, bottom };
}

const Row = memo(function Row({ line }: { line: string }) {
  return <div className={lineClass(line)}>{line}</div>;
});

export interface LogViewProps {
  logs: readonly string[];
}

/**
 * The terminal box. Inside it the newest line always comes into view. The areas around it (the
 * ships list, the wizard's dialog) are moved to show it only while the person follows it: the
 * box starts out followed, and each scroll of an area around it, the person's or the page's,
 * leaves it followed when its end is then in view and not followed when it is not. So a person
 * who scrolls the list away to read another card keeps their place however much the ship
 * prints, until they bring the box back into view.
 */
export function LogView({ logs }: LogViewProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const followed = useRef(true);

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    // Scroll events do not bubble; one listener on the document, in the capture phase, hears
    // every area's.
    const onScroll = (e: Event) => {
      const area = e.target;
      if (!(area instanceof HTMLElement) || area === box || !area.contains(box)) return;
      followed.current = scrollAreas(box).every((a) => endInView(spanOf(box), viewOf(a)));
    };
    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    return () => document.removeEventListener('scroll', onScroll, { capture: true });
  }, []);

  // Before the frame is drawn, so that a new line never shows in the old place first.
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    box.scrollTop = box.scrollHeight;
    if (!followed.current) return;
    for (const area of scrollAreas(box)) {
      const by = scrollToShowEnd(spanOf(box), viewOf(area));
      if (by !== 0) area.scrollTop += by;
    }
  }, [logs]);

  return (
    <div className="log-view" ref={boxRef}>
      {rowKeys(logs).map((key, i) => (
        <Row key={key} line={logs[i]} />
      ))}
    </div>
  );
}
