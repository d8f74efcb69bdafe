import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LogView, READING_KEEP, droppedLines, endInView, rowKeys, scrollToShowEnd, scrolledToEnd } from '../src/components/LogView';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function rows(): HTMLElement[] {
  const box = document.querySelector('.log-view') as HTMLElement;
  return [...box.children] as HTMLElement[];
}

describe('LogView', () => {
  it('draws one row per line in order, zorvek lines green and the rest blue', () => {
    const lines = ['[zorvek] starting', '~zod:dojo>', ' [zorvek] indented', '[Zorvek] case', '[lens] ok'];
    render(<LogView logs={lines} />);
    expect(rows().map((r) => [r.textContent, getComputedStyle(r).color])).toEqual([
      ['[zorvek] starting', 'rgb(63, 185, 80)'],
      ['~zod:dojo>', 'rgb(88, 166, 255)'],
      [' [zorvek] indented', 'rgb(88, 166, 255)'],
      ['[Zorvek] case', 'rgb(88, 166, 255)'],
      ['[lens] ok', 'rgb(88, 166, 255)'],
    ]);
  });

  it('shows ship output as text, never as markup', () => {
    render(<LogView logs={['<img src=x onerror=alert(1)> & <b>bold</b>']} />);
    expect(rows()[0].textContent).toBe('<img src=x onerror=alert(1)> & <b>bold</b>');
    expect(document.querySelector('.log-view img, .log-view b')).toBeNull();
  });

  it('keeps its box and colours fixed, whatever the theme', () => {
    render(<LogView logs={[]} />);
    const box = document.querySelector('.log-view') as HTMLElement;
    const look = getComputedStyle(box);
    expect([look.backgroundColor, look.height, look.overflowY, look.whiteSpace, look.wordBreak]).toEqual([
      'rgb(13, 17, 23)',
      '280px',
      'auto',
      'pre-wrap',
      'break-all',
    ]);
  });

  it('tells whether the end of the box shows and how far an area must move to show it', () => {
    const view = { top: 100, bottom: 500 };
    // [box top, box bottom, end in view, move]
    const table: [number, number, boolean, number][] = [
      [150, 430, true, 0], // wholly in view
      [0, 280, true, 0], // its top scrolled away, its end still there
      [300, 500.4, true, 0], // its end a hair past the foot
      [300, 580, false, 80], // partly below: just far enough that it ends at the foot
      [700, 980, false, 480], // wholly below
      [-300, -20, false, -400], // wholly above: back to its top
      [-200, 99, false, -300], // its end just over the top
    ];
    for (const [top, bottom, shown, move] of table) {
      expect([top, bottom, endInView({ top, bottom }, view), scrollToShowEnd({ top, bottom }, view)]).toEqual([
        top,
        bottom,
        shown,
        move,
      ]);
    }
  });

  it('keeps the rows still shown when the oldest lines drop off, and draws repeated lines in order', () => {
    const { rerender } = render(<LogView logs={['a', 'b', 'a', 'c']} />);
    const [, b, , c] = rows();
    rerender(<LogView logs={['b', 'a', 'c', 'a', 'd']} />);
    expect(rows().map((r) => r.textContent)).toEqual(['b', 'a', 'c', 'a', 'd']);
    expect(rows()[0]).toBe(b);
    expect(rows()[2]).toBe(c);
  });

  it('gives every row its own key, whatever repeats', () => {
    const table: string[][] = [[], ['x'], ['x', 'x', 'x'], ['', '', 'a', '', 'a'], ['1:a', 'a', '0:a']];
    for (const lines of table) expect(new Set(rowKeys(lines)).size).toBe(lines.length);
  });
});

// A stand-in layout, as jsdom has none: a scroll area 600 px high at the top of the window, with
// the box 280 px high at `boxAt` in its content and rows 14 px high; scroll offsets are kept
// within their bounds as a browser keeps them. Moving `boxAt` is a change of layout: it fires
// no scroll event.
const ROW = 14;
const BOX_HEIGHT = 280;
const AREA_HEIGHT = 600;
const AREA_CONTENT = 3000;

function stage(lines: readonly string[], { boxAt, revealOnOpen = false }: { boxAt: number; revealOnOpen?: boolean }) {
  const place = { boxAt };
  const tops = new WeakMap<Element, number>();
  // The window's frames come when the test draws one.
  const frames = new Map<number, FrameRequestCallback>();
  let frameId = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.set(++frameId, callback);
    return frameId;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  const isBox = (el: Element) => el.classList.contains('log-view');
  const isArea = (el: Element) => el.classList.contains('area');
  const rect = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? this.children.length * ROW : isArea(this) ? AREA_CONTENT : 0;
  });
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? BOX_HEIGHT : isArea(this) ? AREA_HEIGHT : 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return tops.get(this) ?? 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, to: number) {
    tops.set(this, Math.min(Math.max(to, 0), Math.max(0, this.scrollHeight - this.clientHeight)));
  });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const area = document.querySelector('.area')!;
    const boxTop = place.boxAt + pushed() - area.scrollTop;
    if (isArea(this)) return rect(0, AREA_HEIGHT);
    if (isBox(this)) return rect(boxTop, BOX_HEIGHT);
    const box = this.parentElement;
    if (box && isBox(box)) return rect(boxTop + [...box.children].indexOf(this) * ROW - box.scrollTop, ROW);
    return rect(0, 0);
  });
  // Something above the box, drawn in the same frame as the lines, pushes it down.
  const PUSH = 43;
  const pushed = () => (document.querySelector('.pushed') ? PUSH : 0);
  const tree = (logs: readonly string[], push = false) => (
    <div className="area" style={{ overflowY: 'auto' }}>
      {push && <div className="pushed" />}
      <LogView logs={logs} revealOnOpen={revealOnOpen} />
    </div>
  );
  const view = render(tree(lines));
  const area = document.querySelector('.area') as HTMLElement;
  const box = document.querySelector('.log-view') as HTMLElement;
  return {
    area,
    box,
    place,
    lines: (logs: readonly string[], push = false) => view.rerender(tree(logs, push)),
    /** The person scrolls an area; the page hears of it. */
    scroll(el: HTMLElement, to: number) {
      el.scrollTop = to;
      fireEvent.scroll(el);
    },
    /** The window draws a frame. */
    draw() {
      const due = [...frames.values()];
      frames.clear();
      for (const callback of due) callback(0);
    },
    /** The text of the topmost row in view in the box. */
    topRow: () => box.children[Math.floor(box.scrollTop / ROW)]?.textContent,
  };
}

const numbered = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `line ${from + i}`);

describe('following its output', () => {
  const END = 'end';
  // [case, lines shown, where the box stands, the lines after, where it stands then, its top row]
  it.each([
    ['at its last line: the newest line comes into view', numbered(0, 40), END, numbered(0, 45), 45 * ROW - BOX_HEIGHT, 'line 25'],
    ['scrolled up: it stays where the person put it', numbered(0, 40), 100, numbered(0, 45), 100, 'line 7'],
    ['scrolled up while the oldest lines drop off: the line read stays in its place', numbered(0, 40), 100, numbered(3, 44), 100 - 3 * ROW, 'line 7'],
    ['scrolled to its top while the line there drops off: the oldest line kept shows', numbered(0, 40), 0, numbered(5, 45), 0, 'line 5'],
    ['with nothing to scroll yet: it follows once the lines outgrow it', numbered(0, 10), 0, numbered(0, 30), 30 * ROW - BOX_HEIGHT, 'line 10'],
  ] as const)('%s', (_case, before, at, after, then, topRow) => {
    const s = stage(before, { boxAt: 100 });
    if (at !== END) s.scroll(s.box, at);
    s.lines(after);
    expect([s.box.scrollTop, s.topRow()]).toEqual([then, topRow]);
  });

  const rowTexts = (box: HTMLElement) => [...box.children].map((r) => r.textContent);

  it('while the person reads, keeps the lines it shows, the older ones included, and adds the new ones below', () => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    s.scroll(s.box, 100);
    s.lines(numbered(0, 41));
    // The buffer drops its oldest lines for new ones: the box keeps them, and moves nothing.
    s.lines(numbered(3, 44));
    expect([s.box.scrollTop, s.topRow(), rowTexts(s.box)]).toEqual([100, 'line 7', numbered(0, 44)]);
    s.lines(numbered(6, 47));
    expect([s.box.scrollTop, s.topRow(), rowTexts(s.box)]).toEqual([100, 'line 7', numbered(0, 47)]);
    // Back at its end, it follows, and from the next lines on shows the buffer as it is.
    s.scroll(s.box, s.box.scrollHeight);
    s.lines(numbered(7, 48));
    expect(scrolledToEnd(s.box)).toBe(true);
    s.lines(numbered(8, 49));
    expect(rowTexts(s.box)).toEqual(numbered(8, 49));
    expect(scrolledToEnd(s.box)).toBe(true);
  });

  it('keeps its lines from the moment the wheel turns up, before the scroll has moved it', () => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    fireEvent.wheel(s.box, { deltaY: -100 });
    s.lines(numbered(2, 42));
    expect([s.box.scrollTop, rowTexts(s.box)]).toEqual([40 * ROW - BOX_HEIGHT, numbered(0, 42)]);
  });

  it(`keeps at most ${READING_KEEP} lines while the person reads, the line read in its place while it lasts`, () => {
    const s = stage(numbered(0, 301), { boxAt: 100 });
    s.scroll(s.box, 2000);
    const read = s.topRow();
    s.lines(numbered(1, 302));
    // Each time a flood of 1000 new lines, in a buffer that keeps 100 of those before them.
    let end = 302;
    for (; end + 1000 <= READING_KEEP; end += 1000) {
      s.lines(numbered(end - 100, end + 1000));
      expect(s.topRow()).toBe(read);
    }
    // Past the most it keeps, the oldest lines go: the line read stays in its place.
    s.lines(numbered(end - 100, end + 800));
    const rows = rowTexts(s.box);
    expect([rows.length, rows[0], rows[rows.length - 1], s.topRow()]).toEqual([READING_KEEP, 'line 102', `line ${end + 799}`, read]);
  });

  it('follows again once the person brings the end of the box back', () => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    s.scroll(s.box, 50);
    s.lines(numbered(0, 41));
    expect(s.box.scrollTop).toBe(50);
    s.scroll(s.box, s.box.scrollHeight);
    s.lines(numbered(0, 50));
    expect(s.box.scrollTop).toBe(50 * ROW - BOX_HEIGHT);
    expect(scrolledToEnd(s.box)).toBe(true);
  });

  // The browser scrolls from a frame a little behind the page: a wheel turn to the end lands at
  // the end as the frame before the last one drawn had it.
  it.each([
    ['to the end of the frame before the last: it follows', 0, 48 * ROW - BOX_HEIGHT],
    ['a line short of it: it stays', ROW, 41 * ROW - BOX_HEIGHT - ROW],
  ])('scrolled %s', (_case, short, then) => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    s.scroll(s.box, 100);
    s.lines(numbered(0, 41));
    s.draw();
    s.lines(numbered(0, 45));
    s.draw();
    // Lines arrive that no frame has drawn yet, and the person turns the wheel to the end.
    s.lines(numbered(0, 47));
    s.scroll(s.box, 41 * ROW - BOX_HEIGHT - short);
    s.lines(numbered(0, 48));
    expect(s.box.scrollTop).toBe(then);
  });

  // A browser that eases into a scroll has barely moved the box when the next lines come.
  it.each([
    ['the wheel', (box: HTMLElement, up: boolean) => fireEvent.wheel(box, { deltaY: up ? -100 : 100 })],
    ['the keys', (box: HTMLElement, up: boolean) => fireEvent.keyDown(box, { key: up ? 'PageUp' : 'End' })],
  ])('leaves its end from the moment the person turns to scroll it up with %s, and follows once they turn back down to it', (_how, turn) => {
    const s = stage(numbered(0, 38), { boxAt: 100 });
    s.draw();
    s.lines(numbered(0, 40));
    s.draw();
    // The lines come before the scroll has moved the box at all, and again once it has moved it
    // by a few pixels, well inside the frames in flight.
    turn(s.box, true);
    s.lines(numbered(0, 41));
    expect(s.box.scrollTop).toBe(40 * ROW - BOX_HEIGHT);
    s.scroll(s.box, 40 * ROW - BOX_HEIGHT - 4);
    s.lines(numbered(0, 42));
    expect(s.box.scrollTop).toBe(40 * ROW - BOX_HEIGHT - 4);
    // Turned back down, the box follows again once it shows the end of the frames in flight.
    turn(s.box, false);
    s.draw();
    s.draw();
    s.lines(numbered(0, 44));
    s.scroll(s.box, 42 * ROW - BOX_HEIGHT);
    s.lines(numbered(0, 45));
    expect(scrolledToEnd(s.box)).toBe(true);
  });

  // While the person reads, a turn of the wheel down counts from the moment it is made: the
  // browser eases towards the end as it stood then, short of the lines that come meanwhile.
  it.each([
    ['in pixels, as far as the end: it follows', { deltaY: 200 }, true],
    ['in pixels, short of the end: it stays', { deltaY: 100 }, false],
    ['in rows, as far as the end: it follows', { deltaY: 13, deltaMode: 1 }, true],
    ['in rows, short of the end: it stays', { deltaY: 3, deltaMode: 1 }, false],
    ['by a page, as far as the end: it follows', { deltaY: 1, deltaMode: 2 }, true],
  ] as const)('reading, a turn of the wheel down %s', (_case, wheel, follows) => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    fireEvent.wheel(s.box, { deltaY: -100 });
    s.scroll(s.box, 100);
    s.lines(numbered(0, 41));
    // The lines come before the easing has moved the box at all.
    fireEvent.wheel(s.box, wheel);
    s.lines(numbered(0, 43));
    expect(s.box.scrollTop).toBe(follows ? 43 * ROW - BOX_HEIGHT : 100);
    // It counts once: a box dragged up on its scroll bar afterwards stays where it was put.
    s.scroll(s.box, 100);
    s.lines(numbered(0, 44));
    expect(s.box.scrollTop).toBe(100);
  });

  it('follows again once the person brings it back to its very end after a scroll up', () => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    fireEvent.wheel(s.box, { deltaY: -100 });
    s.scroll(s.box, 100);
    s.lines(numbered(0, 41));
    expect(s.box.scrollTop).toBe(100);
    // Dragged back to the end on its scroll bar: no wheel turned down.
    s.scroll(s.box, s.box.scrollHeight);
    s.lines(numbered(0, 42));
    expect(scrolledToEnd(s.box)).toBe(true);
    s.lines(numbered(0, 43));
    expect(scrolledToEnd(s.box)).toBe(true);
  });

  it('moves the area around it only for a line that arrives while its end is in view', () => {
    const s = stage(numbered(0, 40), { boxAt: 100 });
    s.lines(numbered(0, 41));
    expect(s.area.scrollTop).toBe(0);
    // Something opens above the box and pushes its end out of view; no scroll event tells of it.
    s.place.boxAt = 700;
    s.lines(numbered(0, 42));
    expect([s.area.scrollTop, s.box.scrollTop]).toEqual([0, 42 * ROW - BOX_HEIGHT]);
    // The person scrolls the list back to the box, and away from it again.
    s.scroll(s.area, 400);
    s.lines(numbered(0, 43));
    expect(s.area.scrollTop).toBe(400);
    s.scroll(s.area, 1500);
    s.lines(numbered(0, 44));
    expect(s.area.scrollTop).toBe(1500);
  });

  it('moves nothing when lines come in the same frame as something that opens above the box', () => {
    // The box's end at the foot of the area.
    const s = stage(numbered(0, 40), { boxAt: AREA_HEIGHT - BOX_HEIGHT });
    s.lines(numbered(0, 41), true);
    expect([s.area.scrollTop, scrolledToEnd(s.box)]).toEqual([0, true]);
  });

  it.each([
    [false, 0],
    [true, 500 + BOX_HEIGHT - AREA_HEIGHT],
  ])('opens at its last line; with revealOnOpen %s the area moves to %i to show its end', (revealOnOpen, areaTop) => {
    const s = stage(numbered(0, 40), { boxAt: 500, revealOnOpen });
    expect([s.box.scrollTop, s.area.scrollTop]).toEqual([40 * ROW - BOX_HEIGHT, areaTop]);
  });

  it('counts the lines that dropped off the front between two buffers', () => {
    // [before, after, dropped]
    const table: [string[], string[], number][] = [
      [[], ['a'], 0],
      [['a', 'b'], ['a', 'b', 'c'], 0],
      [['a', 'b', 'c'], ['b', 'c', 'd'], 1],
      [['a', 'b', 'c'], ['c', 'd', 'e', 'f'], 2],
      [['a', 'b', 'a', 'b'], ['a', 'b', 'x'], 2],
      [['x', 'x', 'x'], ['x', 'x', 'x'], 0],
      [['a', 'b'], ['c', 'd'], 2],
      [['a', 'b'], [], 0],
    ];
    for (const [before, after, dropped] of table) expect([before, after, droppedLines(before, after)]).toEqual([before, after, dropped]);
  });
});
