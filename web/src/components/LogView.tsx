import { Component, createRef, memo, type KeyboardEvent, type ReactElement, type WheelEvent } from 'react';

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

/** Moves every area around the box just far enough to show the box's lower edge. */
function showEnd(box: HTMLElement): void {
  for (const area of scrollAreas(box)) {
    const a = area.getBoundingClientRect();
    const top = a.top + area.clientTop;
    const { top: boxTop, bottom } = box.getBoundingClientRect();
    const by = scrollToShowEnd({ top: boxTop, bottom }, { top, bottom: top + area.clientHeight });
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

/** How many lines joined a buffer between two of its versions. */
export function joinedLines(before: readonly string[], after: readonly string[]): number {
  const dropped = droppedLines(before, after);
  // Nothing in common: a burst larger than the buffer, every line of it new.
  if (dropped === before.length) return after.length;
  return Math.max(0, after.length - (before.length - dropped));
}

/** What a key does to a terminal box: where it scrolls to, from where it stands. */
export type KeyMove = { by: number } | { to: 'top' } | { to: 'end' };

// How far an arrow key moves the box, as the browsers' own keyboard scrolling does.
const ARROW_PIXELS = 40;

/**
 * The move of a key pressed in the box, or null for a key that is not the box's. A page is most
 * of the box's height, so the line at its edge stays in view.
 */
export function keyMove(
  e: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey'>,
  pageHeight: number,
): KeyMove | null {
  if (e.altKey || e.metaKey) return null;
  const page = Math.max(ARROW_PIXELS, pageHeight - ARROW_PIXELS);
  switch (e.key) {
    case 'Home':
      return { to: 'top' };
    case 'End':
      return { to: 'end' };
  }
  // Control with anything but Home and End is a command of its own (copy, select all).
  if (e.ctrlKey) return null;
  switch (e.key) {
    case 'ArrowUp':
      return { by: -ARROW_PIXELS };
    case 'ArrowDown':
      return { by: ARROW_PIXELS };
    case 'PageUp':
      return { by: -page };
    case 'PageDown':
      return { by: page };
    case ' ':
      return { by: e.shiftKey ? -page : page };
  }
  return null;
}

// How far a wheel turn measured in rows scrolls per row.
const ROW_PIXELS = 16;

/** The line at the top of the box's view, and how far the view's top stands below the line's. */
interface Anchor {
  row: number;
  offset: number;
}

const Row = memo(function Row({ line }: { line: string }) {
  return <div className={lineClass(line)}>{line}</div>;
});

/** The jump control's words: how many lines arrived while the person reads. */
export function jumpLabel(arrived: number): string {
  if (arrived === 0) return 'Jump to newest ↓';
  return `${arrived.toLocaleString('en-US')} new line${arrived === 1 ? '' : 's'} ↓`;
}

export interface LogViewProps {
  logs: readonly string[];
  /**
   * How many lines the buffer has taken in since it began. It tells how many arrived while the
   * person reads, however many came at once; without it the box counts them itself from the
   * buffers it is handed.
   */
  received?: number;
  /**
   * The areas around the box are moved once to show its end when it first appears: the boot
   * wizard's terminal, which appears with the boot the person has just started.
   */
  revealOnOpen?: boolean;
}

/**
 * The terminal box. Whether it follows its output is the person's choice, kept as such, never
 * read back from where the box happens to stand: it follows from when it opens until the person
 * scrolls it away from its end (the wheel, a key, its scroll bar, a selection dragged up), and
 * follows again when they bring it back to its end or press the jump control. Whatever else
 * changes (the window's width and the lines' wrapping with it, a panel that gives the list a
 * scroll bar, the font, lines dropped at the top), a following box shows its newest line after
 * it: each of those changes the box's height of content without telling it, so a box judged by
 * its place would take itself for read back and stop.
 *
 * While the person reads, the box keeps the very lines it showed when they scrolled away, and
 * takes no new ones: it says how many have arrived, with the control to jump to the newest. So
 * the line read never moves, whatever the ship prints and however fast, the box holds no more
 * rows than the terminal's buffer, and a box being read costs no drawing at all. A scroll under
 * way runs on undisturbed, and a turn back down lands at the box's end exactly, as nothing moves
 * that end meanwhile. A change of the box's width keeps the line read at the top of its view.
 *
 * The box is in the Tab order and takes the focus when clicked, so the keyboard reads it: the
 * arrows, PageUp, PageDown, Home and End move it at once (End to the newest line, following), and
 * never the list around it.
 */
export class LogView extends Component<LogViewProps> {
  private readonly box = createRef<HTMLDivElement>();
  /** The person's state: the box follows its output. */
  private following = true;
  /** While the person reads: the lines shown, and how many lines had arrived by then. */
  private held: readonly string[] = [];
  private receivedAtHold = 0;
  /** Since the box was held, it has stood off its end: a scroll back to the end follows. */
  private leftEnd = false;
  private anchor: Anchor | null = null;
  /** The box's inner size at the last look: a scroll event with another comes from a resize. */
  private width = 0;
  private height = 0;
  /** The box's own count of lines received, for a parent that gives none. */
  private counted = 0;
  private lastLogs: readonly string[];
  private resizes: ResizeObserver | null = null;
  /** The rows drawn last, kept while the lines are the same: a held box draws nothing anew. */
  private rows: { lines: readonly string[]; elements: ReactElement[] } | null = null;

  constructor(props: LogViewProps) {
    super(props);
    this.lastLogs = props.logs;
  }

  private received(): number {
    return this.props.received ?? this.counted;
  }

  /** The person scrolls away from the end: the box keeps the lines it shows. */
  private hold(box: HTMLElement): void {
    if (!this.following) return;
    this.following = false;
    this.held = this.props.logs;
    this.receivedAtHold = this.received();
    this.leftEnd = !scrolledToEnd(box);
    this.noteAnchor(box);
    this.forceUpdate();
  }

  /** The person is back at the end, or jumps to it: the box shows the newest line and follows. */
  private follow(): void {
    if (this.following) return;
    this.following = true;
    this.anchor = null;
    this.forceUpdate();
  }

  private pin(box: HTMLElement): void {
    box.scrollTop = box.scrollHeight;
  }

  private noteSize(box: HTMLElement): boolean {
    const same = box.clientWidth === this.width && box.clientHeight === this.height;
    this.width = box.clientWidth;
    this.height = box.clientHeight;
    return same;
  }

  /** Where a row's top stands in the box's content. */
  private rowTop(box: HTMLElement, row: Element): number {
    return row.getBoundingClientRect().top - box.getBoundingClientRect().top - box.clientTop + box.scrollTop;
  }

  private noteAnchor(box: HTMLElement): void {
    const rows = box.children;
    let lo = 0;
    let hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.rowTop(box, rows[mid]) + rows[mid].getBoundingClientRect().height > box.scrollTop) hi = mid;
      else lo = mid + 1;
    }
    this.anchor = lo < rows.length ? { row: lo, offset: box.scrollTop - this.rowTop(box, rows[lo]) } : null;
  }

  /** After a change of layout: a following box to its end, a held one to the line read. */
  private relayout = () => {
    const box = this.box.current;
    if (!box) return;
    this.noteSize(box);
    if (this.following) {
      this.pin(box);
    } else if (this.anchor) {
      const row = box.children[this.anchor.row];
      if (row) box.scrollTop = this.rowTop(box, row) + this.anchor.offset;
    }
  };

  private readonly onWheel = (e: WheelEvent) => {
    const box = this.box.current;
    if (!box || e.deltaY === 0 || box.scrollHeight <= box.clientHeight) return;
    const by =
      e.deltaMode === 1 ? e.deltaY * ROW_PIXELS : e.deltaMode === 2 ? e.deltaY * box.clientHeight : e.deltaY;
    // A turn up holds the box from its moment, before the browser has eased it off its end.
    if (by < 0) this.hold(box);
    // A turn down at the end moves nothing, so no scroll will tell of it.
    else if (scrolledToEnd(box)) this.follow();
  };

  private readonly onKeyDown = (e: KeyboardEvent) => {
    const box = this.box.current;
    if (!box) return;
    const move = keyMove(e, box.clientHeight);
    if (!move) return;
    // The box moves itself, at once: the browser's own keyboard scrolling eases towards an end
    // that the lines of the meantime move on, and goes on to the list at the box's edges.
    e.preventDefault();
    e.stopPropagation();
    // A box with nothing to scroll shows its newest line already, and goes on following.
    if (box.scrollHeight <= box.clientHeight) return;
    if ('to' in move && move.to === 'end') {
      this.follow();
      this.pin(box);
      return;
    }
    const to = 'to' in move ? 0 : box.scrollTop + move.by;
    if (to >= box.scrollHeight - box.clientHeight - END_SLACK) {
      this.follow();
      this.pin(box);
      return;
    }
    this.hold(box);
    box.scrollTop = to;
    this.leftEnd = true;
    this.noteAnchor(box);
  };

  private readonly onScroll = () => {
    const box = this.box.current;
    // A scroll that comes with a new size is the layout's, which relayout answers.
    if (!box || !this.noteSize(box)) return;
    const atEnd = scrolledToEnd(box);
    if (this.following) {
      // Only the person moves a following box off its end: its own moves go to the end, and a
      // layout that shrinks it clamps it there.
      if (!atEnd) this.hold(box);
      return;
    }
    if (!atEnd) {
      this.leftEnd = true;
      this.noteAnchor(box);
    } else if (this.leftEnd) {
      this.follow();
    }
  };

  // A click into the box gives it the focus, so the keys that follow read it; the text under the
  // pointer stays selectable, as nothing of the press is taken.
  private readonly onMouseDown = () => {
    const box = this.box.current;
    if (box && document.activeElement !== box) box.focus({ preventScroll: true });
  };

  private readonly onJump = () => {
    const box = this.box.current;
    this.follow();
    box?.focus({ preventScroll: true });
  };

  componentDidMount(): void {
    const box = this.box.current;
    if (!box) return;
    this.noteSize(box);
    this.pin(box);
    if (this.props.revealOnOpen) showEnd(box);
    if (typeof ResizeObserver !== 'undefined') {
      this.resizes = new ResizeObserver(this.relayout);
      this.resizes.observe(box);
    }
    // A font that arrives late wraps the lines anew inside a box of the same size.
    document.fonts?.addEventListener?.('loadingdone', this.relayout);
  }

  componentWillUnmount(): void {
    this.resizes?.disconnect();
    document.fonts?.removeEventListener?.('loadingdone', this.relayout);
  }

  componentDidUpdate(): void {
    const box = this.box.current;
    if (box && this.following) this.pin(box);
  }

  private rowsFor(lines: readonly string[]): ReactElement[] {
    if (this.rows?.lines !== lines) {
      this.rows = { lines, elements: rowKeys(lines).map((key, i) => <Row key={key} line={lines[i]} />) };
    }
    return this.rows.elements;
  }

  render() {
    const { logs } = this.props;
    if (logs !== this.lastLogs) {
      this.counted += joinedLines(this.lastLogs, logs);
      this.lastLogs = logs;
    }
    const lines = this.following ? logs : this.held;
    return (
      <div className="log-frame">
        <div
          className="log-view"
          ref={this.box}
          tabIndex={0}
          onWheel={this.onWheel}
          onKeyDown={this.onKeyDown}
          onScroll={this.onScroll}
          onMouseDown={this.onMouseDown}
        >
          {this.rowsFor(lines)}
        </div>
        {!this.following && (
          <button type="button" className="log-jump" onClick={this.onJump}>
            {jumpLabel(this.received() - this.receivedAtHold)}
          </button>
        )}
      </div>
    );
  }
}
