import { Component, createRef, memo, type KeyboardEvent, type WheelEvent } from 'react';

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

// How far a wheel turn measured in rows scrolls per row.
const ROW_PIXELS = 16;

// The keys that scroll a box up, and those that scroll it down.
const UP_KEYS = new Set(['ArrowUp', 'PageUp', 'Home']);
const DOWN_KEYS = new Set(['ArrowDown', 'PageDown', 'End', ' ']);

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
  /** How tall it was. */
  height: number;
  /** It was scrolled to its last line. */
  atEnd: boolean;
  /** When it was not: the topmost row in view and how far its top stood below the box's. */
  anchor: { row: number; offset: number } | null;
}

// While the person reads, the box keeps the lines it shows, the older ones that left the
// terminal's buffer meanwhile included, up to this many.
export const READING_KEEP = 3000;

/**
 * The terminal box. Whether it follows its output is judged each time lines arrive, from where
 * things stand just before they are drawn (React hands the component that moment): the box
 * brings its newest line into view only while it was scrolled to its last line, and the areas
 * around it (the ships list, the wizard's dialog) are moved to show its end only while that end
 * was in view in them, and only as far as the lines moved it. So a person who scrolls the box up
 * reads on where they stopped however much the ship prints, and follows again once they bring
 * its end back; one who scrolls the list away, or whose box something else pushed out of view (a
 * panel, an editor or a card opening above it, even in the frame that brings lines), keeps their
 * place. Nothing but a new line ever moves an area: the box opens at its last line without
 * scrolling the list.
 *
 * While the person reads, the box keeps the lines it shows and adds the new ones below them:
 * nothing above the line read is taken away, so nothing has to be scrolled to keep it in place,
 * and a scroll the browser is still easing through goes on undisturbed. (Once its buffer is full,
 * a terminal drops a line at its top for every new one; a box that followed those drops would
 * have to move back by as much every time, and each such move cuts a scroll short.) The lines
 * that left the buffer go once the box follows again, or beyond READING_KEEP.
 *
 * "Its last line" allows for the frames in flight. The browser scrolls on a thread of its own, from
 * the frame it has, a frame or so behind the page: a wheel turn to the end lands at the end as
 * it stood then, and the lines of the meantime are added to it afterwards, so the box stops a few
 * lines short of the newest. A box that shows the last line of the frame before the last one
 * drawn is at its end all the same. A scroll up, on the other hand, counts from the moment the
 * person turns the wheel (or presses a key) for it: a browser that eases into its scrolling has not
 * yet moved the box when the next lines come, and those must not take it back to its end. From
 * then on the box follows again once the person turns the wheel down, or brings it back to its
 * very end. A turn down far enough to reach the end counts from its moment too: the box is at its
 * end with the next lines, without waiting for the easing to land short of them.
 */
export class LogView extends Component<LogViewProps> {
  private readonly box = createRef<HTMLDivElement>();
  /** The lines the box shows, and the lines it was handed for them. */
  private shown: readonly string[];
  private handed: readonly string[];
  /** The lines of the render under way, shown once it is committed. */
  private next: readonly string[];
  /** At the last lines, the box stood off its end: the person reads. */
  private reading = false;
  /** The lines of the last two frames drawn, the older first; none before the box's first. */
  private drawn: [readonly string[] | null, readonly string[] | null] = [null, null];
  private frame: number | null = null;
  /** The person has turned the wheel up over the box (or pressed a key for it) and not down since. */
  private heldUp = false;
  /** Since then the box has stood off its end. */
  private leftEnd = false;
  /** The last turn of the wheel (or key) down goes as far as the box's end. */
  private headedToEnd = false;

  constructor(props: LogViewProps) {
    super(props);
    this.shown = this.handed = this.next = props.logs;
  }

  private turned(up: boolean, toEnd = false): void {
    this.heldUp = up;
    this.leftEnd = false;
    this.headedToEnd = toEnd;
  }

  private readonly onWheel = (e: WheelEvent) => {
    const box = this.box.current;
    if (!box || e.deltaY === 0) return;
    const by =
      e.deltaMode === 1 ? e.deltaY * ROW_PIXELS : e.deltaMode === 2 ? e.deltaY * box.clientHeight : e.deltaY;
    const max = box.scrollHeight - box.clientHeight;
    this.turned(by < 0, by > 0 && box.scrollTop + by >= max - END_SLACK);
  };

  private readonly onKeyDown = (e: KeyboardEvent) => {
    if (UP_KEYS.has(e.key)) this.turned(true);
    else if (DOWN_KEYS.has(e.key)) this.turned(false, e.key === 'End');
  };

  private readonly onScroll = () => {
    const box = this.box.current;
    if (box && this.heldUp && !scrolledToEnd(box)) this.leftEnd = true;
  };

  /**
   * The lines to show for the buffer handed now: all of it while the box follows; while the
   * person reads, the lines shown and the new ones after them.
   */
  private linesFor(logs: readonly string[]): readonly string[] {
    if (!this.reading && !this.heldUp) return logs;
    if (logs === this.handed) return this.shown;
    const kept = this.handed.length - droppedLines(this.handed, logs);
    // A buffer with nothing in common with the last one is a terminal started afresh.
    if (kept === 0) return logs;
    const lines = [...this.shown, ...logs.slice(kept)];
    return lines.length > READING_KEEP ? lines.slice(-READING_KEEP) : lines;
  }

  /** Whether the box counts as at its last line, the moment before new lines are drawn. */
  private atEnd(box: HTMLElement): boolean {
    // A turn down that reaches the end counts from the moment it is made: the browser eases
    // towards the end as it stood then, which the lines of the meantime have moved on.
    if (box.scrollHeight <= box.clientHeight || this.headedToEnd) {
      this.turned(false);
      return true;
    }
    if (!this.heldUp) return this.showsLastDrawn(box);
    if (!scrolledToEnd(box)) {
      this.leftEnd = true;
      return false;
    }
    // Back at its very end after a scroll up: it follows again.
    if (this.leftEnd) this.heldUp = false;
    return !this.heldUp;
  }

  /** Whether the box shows the last line of the frames in flight, and every line down to it. */
  private showsLastDrawn(box: HTMLElement): boolean {
    if (scrolledToEnd(box)) return true;
    const drawn = this.drawn[0] ?? this.drawn[1];
    if (drawn === null) return false;
    const row = box.children[drawn.length - 1 - droppedLines(drawn, this.shown)];
    if (!row) return false;
    const bottom = box.getBoundingClientRect().top + box.clientTop + box.clientHeight;
    return row.getBoundingClientRect().bottom <= bottom + SLACK;
  }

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
      this.drawn = [this.drawn[1], this.shown];
    });
  }

  getSnapshotBeforeUpdate(before: LogViewProps): BeforeLines | null {
    const box = this.box.current;
    if (!box || before.logs === this.props.logs) return null;
    const endShown = scrollAreas(box).every((area) => endInView(spanOf(box), viewOf(area)));
    const { height } = box.getBoundingClientRect();
    if (this.atEnd(box)) return { endShown, height, atEnd: true, anchor: null };
    const top = box.getBoundingClientRect().top + box.clientTop;
    const row = firstRowBelow(box.children, top);
    const anchor =
      row < box.children.length ? { row, offset: box.children[row].getBoundingClientRect().top - top } : null;
    return { endShown, height, atEnd: false, anchor };
  }

  componentDidUpdate(_before: LogViewProps, _state: unknown, at: BeforeLines | null): void {
    const box = this.box.current;
    const shownBefore = this.shown;
    this.shown = this.next;
    this.handed = this.props.logs;
    if (!box || !at) return;
    this.noteNextFrame();
    this.reading = !at.atEnd;
    if (at.atEnd) {
      box.scrollTop = box.scrollHeight;
    } else if (at.anchor) {
      // Lines dropped off above the line read (the box had followed until now, or keeps no
      // more): it stays where it stood; once it has dropped off itself, the box shows the oldest
      // line kept.
      const dropped = droppedLines(shownBefore, this.shown);
      const row = box.children[at.anchor.row - dropped];
      if (!row) {
        box.scrollTop = 0;
      } else if (dropped > 0) {
        const top = box.getBoundingClientRect().top + box.clientTop;
        box.scrollTop += row.getBoundingClientRect().top - top - at.anchor.offset;
      }
    }
    // Only what the lines themselves moved is made up for: a box that grew with them. Whatever
    // else the same frame changed (a panel or a box that opened above it) moves nothing.
    if (at.endShown && box.getBoundingClientRect().height > at.height + SLACK) showEnd(box);
  }

  render() {
    const lines = this.linesFor(this.props.logs);
    this.next = lines;
    return (
      <div className="log-view" ref={this.box} onWheel={this.onWheel} onKeyDown={this.onKeyDown} onScroll={this.onScroll}>
        {rowKeys(lines).map((key, i) => (
          <Row key={key} line={lines[i]} />
        ))}
      </div>
    );
  }
}
