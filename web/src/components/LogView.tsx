import { Component, createRef, memo } from 'react';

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

/** Moves every area around the box just far enough to show the box's lower edge. */
function showEnd(box: HTMLElement): void {
  for (const area of scrollAreas(box)) {
    const by = scrollToShowEnd(spanOf(box), viewOf(area));
    if (by !== 0) area.scrollTop += by;
  }
}

// A box counts as scrolled to its last line up to a pixel and a half short of it: browsers keep
// fractional scroll offsets beside whole-pixel heights.
const END_SLACK = 1.5;

/** Whether a box shows its last line: scrolled to its end, or with nothing to scroll. */
export function scrolledToEnd(box: Pick<HTMLElement, 'scrollTop' | 'scrollHeight' | 'clientHeight'>): boolean {
  return box.scrollHeight - box.clientHeight - box.scrollTop <= END_SLACK;
}

/**
 * How many lines dropped off the front between two buffers: the least count after which what
 * is left of the old buffer begins the new one. Lines only ever drop off the front and join at
 * the end; a buffer that has nothing in common with the old one counts all old lines as gone.
 */
export function droppedLines(before: readonly string[], after: readonly string[]): number {
  for (let d = 0; d < before.length; d++) {
    const kept = Math.min(before.length - d, after.length);
    let same = true;
    for (let j = 0; j < kept && same; j++) same = before[d + j] === after[j];
    if (same) return d;
  }
  return before.length;
}

/** The first row whose lower edge lies below the given height: the topmost row in view. */
function firstRowBelow(rows: HTMLCollection, top: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].getBoundingClientRect().bottom > top) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

const Row = memo(function Row({ line }: { line: string }) {
  return <div className={lineClass(line)}>{line}</div>;
});

export interface LogViewProps {
  logs: readonly string[];
  /**
   * The areas around the box are moved once to show its end when it first appears: the boot
   * wizard's terminal, which appears with the boot the person has just started.
   */
  revealOnOpen?: boolean;
}

/** Where the box stood just before its new lines were drawn. */
interface BeforeLines {
  /** Its lower edge was in view in every area around it. */
  endShown: boolean;
  /** It was scrolled to its last line. */
  atEnd: boolean;
  /** When it was not: the topmost row in view and how far its top stood below the box's. */
  anchor: { row: number; offset: number } | null;
}

/**
 * The terminal box. Whether it follows its output is judged each time lines arrive, from where
 * things stand just before they are drawn (React hands the component that moment): the box
 * brings its newest line into view only while it was scrolled to its last line, and the areas
 * around it (the ships list, the wizard's dialog) are moved to show its end only while that end
 * was in view in them. So a person who scrolls the box up reads on where they stopped however
 * much the ship prints, and follows again once they bring its end back; one who scrolls the list
 * away, or whose box something else pushed out of view (a panel, an editor or a card opening
 * above it), keeps their place. Nothing but a new line ever moves an area: the box opens at its
 * last line without scrolling the list.
 *
 * "Its last line" allows for the frames in flight. The browser scrolls on a thread of its own, from
 * the frame it has, a frame or so behind the page: a wheel turn to the end lands at the end as
 * it stood then, and the lines of the meantime, with the older lines that dropped off above, are
 * added to it afterwards, so the box stops a few lines short of the newest. A box that shows the
 * last line of the frame before the last one drawn is at its end all the same.
 */
export class LogView extends Component<LogViewProps> {
  private readonly box = createRef<HTMLDivElement>();
  /** The lines of the last two frames drawn, the older first; none before the box's first. */
  private drawn: [readonly string[] | null, readonly string[] | null] = [null, null];
  private frame: number | null = null;

  componentDidMount(): void {
    const box = this.box.current;
    if (!box) return;
    box.scrollTop = box.scrollHeight;
    if (this.props.revealOnOpen) showEnd(box);
    this.noteNextFrame();
  }

  componentWillUnmount(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
  }

  /** Notes the lines the next frame draws: the box as it stands just before it is painted. */
  private noteNextFrame(): void {
    if (this.frame !== null) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = null;
      this.drawn = [this.drawn[1], this.props.logs];
    });
  }

  /** Whether the box shows the last line of the frames in flight, and every line down to it. */
  private showsLastDrawn(box: HTMLElement, shown: readonly string[]): boolean {
    if (scrolledToEnd(box)) return true;
    const drawn = this.drawn[0] ?? this.drawn[1];
    if (drawn === null) return false;
    const row = box.children[drawn.length - 1 - droppedLines(drawn, shown)];
    if (!row) return false;
    const bottom = box.getBoundingClientRect().top + box.clientTop + box.clientHeight;
    return row.getBoundingClientRect().bottom <= bottom + SLACK;
  }

  getSnapshotBeforeUpdate(before: LogViewProps): BeforeLines | null {
    const box = this.box.current;
    if (!box || before.logs === this.props.logs) return null;
    const endShown = scrollAreas(box).every((area) => endInView(spanOf(box), viewOf(area)));
    if (this.showsLastDrawn(box, before.logs)) return { endShown, atEnd: true, anchor: null };
    const top = box.getBoundingClientRect().top + box.clientTop;
    const row = firstRowBelow(box.children, top);
    const anchor =
      row < box.children.length ? { row, offset: box.children[row].getBoundingClientRect().top - top } : null;
    return { endShown, atEnd: false, anchor };
  }

  componentDidUpdate(before: LogViewProps, _state: unknown, at: BeforeLines | null): void {
    const box = this.box.current;
    if (!box || !at) return;
    this.noteNextFrame();
    if (at.atEnd) {
      box.scrollTop = box.scrollHeight;
    } else if (at.anchor) {
      // The line read stays where it stood while older lines drop off above it; once it has
      // dropped off itself, the box shows the oldest line kept.
      const row = box.children[at.anchor.row - droppedLines(before.logs, this.props.logs)];
      if (row) {
        const top = box.getBoundingClientRect().top + box.clientTop;
        box.scrollTop += row.getBoundingClientRect().top - top - at.anchor.offset;
      } else {
        box.scrollTop = 0;
      }
    }
    if (at.endShown) showEnd(box);
  }

  render() {
    const { logs } = this.props;
    return (
      <div className="log-view" ref={this.box}>
        {rowKeys(logs).map((key, i) => (
          <Row key={key} line={logs[i]} />
        ))}
      </div>
    );
  }
}
