import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  LogView,
  droppedLines,
  endInView,
  joinedLines,
  jumpLabel,
  keyMove,
  rowKeys,
  scrollToShowEnd,
  scrolledToEnd,
} from '../src/components/LogView';
import { watchResizes } from './helpers';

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
// the box 280 px high at `boxAt` in its content and rows `row` px high; scroll offsets are kept
// within their bounds as a browser keeps them. Changing the layout (the box's width, the rows'
// height, where the box stands) fires no event by itself: the test hands the box the resize or
// the font's arrival when the browser would.
const BOX_HEIGHT = 280;
const AREA_HEIGHT = 600;
const AREA_CONTENT = 3000;

interface StageProps {
  logs: readonly string[];
  received?: number;
}

function stage(lines: readonly string[], { boxAt = 100, revealOnOpen = false, received }: { boxAt?: number; revealOnOpen?: boolean; received?: number } = {}) {
  const layout = { boxAt, row: 14, width: 500 };
  const tops = new WeakMap<Element, number>();
  const resized = watchResizes();
  const fontsLoaded: EventListener[] = [];
  vi.stubGlobal('FontFaceSet', undefined);
  Object.defineProperty(document, 'fonts', {
    configurable: true,
    value: { addEventListener: (_: string, f: EventListener) => fontsLoaded.push(f), removeEventListener: () => {} },
  });
  const isBox = (el: Element) => el.classList.contains('log-view');
  const isArea = (el: Element) => el.classList.contains('area');
  const rect = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? this.children.length * layout.row : isArea(this) ? AREA_CONTENT : 0;
  });
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? BOX_HEIGHT : isArea(this) ? AREA_HEIGHT : 0;
  });
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockImplementation(function (this: Element) {
    return isBox(this) ? layout.width : 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return tops.get(this) ?? 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, to: number) {
    tops.set(this, Math.min(Math.max(to, 0), Math.max(0, this.scrollHeight - this.clientHeight)));
  });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const area = document.querySelector('.area')!;
    const boxTop = layout.boxAt - area.scrollTop;
    if (isArea(this)) return rect(0, AREA_HEIGHT);
    if (isBox(this)) return rect(boxTop, BOX_HEIGHT);
    const box = this.parentElement;
    if (box && isBox(box)) return rect(boxTop + [...box.children].indexOf(this) * layout.row - box.scrollTop, layout.row);
    return rect(0, 0);
  });
  const areaKeys = vi.fn();
  const tree = (props: StageProps) => (
    <div className="area" style={{ overflowY: 'auto' }} onKeyDown={areaKeys}>
      <LogView {...props} revealOnOpen={revealOnOpen} />
    </div>
  );
  let props: StageProps = { logs: lines, received };
  const view = render(tree(props));
  const area = document.querySelector('.area') as HTMLElement;
  const box = document.querySelector('.log-view') as HTMLElement;
  const clampBox = () => {
    box.scrollTop = box.scrollTop;
  };
  return {
    area,
    box,
    layout,
    areaKeys,
    lines: (logs: readonly string[], more: Partial<StageProps> = {}) => {
      props = { ...props, logs, ...more };
      view.rerender(tree(props));
    },
    /** The person scrolls an area; the page hears of it. */
    scroll(el: HTMLElement, to: number) {
      el.scrollTop = to;
      fireEvent.scroll(el);
    },
    /** The window changes the box's width; the browser clamps its offset, tells of the scroll, then of the resize. */
    resize(width: number, row: number) {
      layout.width = width;
      layout.row = row;
      clampBox();
      fireEvent.scroll(box);
      resized();
    },
    /** A font arrives: the rows wrap anew inside a box of the same size. */
    font(row: number) {
      layout.row = row;
      clampBox();
      for (const f of fontsLoaded) f(new Event('loadingdone'));
    },
    key: (key: string, more: object = {}) => fireEvent.keyDown(box, { key, ...more }),
    wheel: (deltaY: number, more: object = {}) => fireEvent.wheel(box, { deltaY, ...more }),
    rowTexts: () => [...box.children].map((r) => r.textContent ?? ''),
    /** The text of the topmost row in view in the box. */
    topRow: () => box.children[Math.floor(box.scrollTop / layout.row)]?.textContent,
    jump: () => document.querySelector('.log-jump') as HTMLButtonElement | null,
    atEnd: () => scrolledToEnd(box),
  };
}

const numbered = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `line ${from + i}`);
// A full buffer after `n` lines: the last 301 of them.
const after = (n: number) => numbered(Math.max(0, n - 301), n);

type Stage = ReturnType<typeof stage>;
const last = (rows: string[]) => rows[rows.length - 1];

describe('following its output', () => {
  // Each case: what happens to a box that follows a full terminal, then more lines arrive. It
  // follows still: its newest line shows, whatever changed under it.
  it.each<[string, (s: Stage) => void]>([
    ['the window narrows and the lines wrap to twice their height', (s) => s.resize(380, 28)],
    ['the window widens and the lines unwrap', (s) => s.resize(700, 10)],
    ['a panel gives the list a scroll bar and the box loses its width', (s) => s.resize(485, 15)],
    ['a font arrives late and the lines wrap anew in the same box', (s) => s.font(20)],
    ['the oldest lines drop off the top', (s) => s.lines(after(420))],
    ['its own move to the end is heard as a scroll', (s) => fireEvent.scroll(s.box)],
    ['the wheel turns down at its end', (s) => s.wheel(100)],
    ['a key down at its end', (s) => s.key('PageDown')],
  ])('follows when %s', (_case, change) => {
    const s = stage(after(400));
    change(s);
    expect([s.atEnd(), s.jump()]).toEqual([true, null]);
    s.lines(after(440));
    expect([s.atEnd(), last(s.rowTexts()), s.jump()]).toEqual([true, 'line 439', null]);
  });

  // Each case: how the person scrolls a following box away, and where that leaves its top row.
  // From then on it holds the lines it showed however many arrive, and says how many did.
  it.each<[string, (s: Stage) => void, string]>([
    ['a turn of the wheel up, before the browser has moved it', (s) => s.wheel(-100), 'line 380'],
    ['a turn of the wheel up, its scroll heard after it at the end still', (s) => (s.wheel(-100), fireEvent.scroll(s.box)), 'line 380'],
    ['a turn of the wheel up in rows', (s) => s.wheel(-3, { deltaMode: 1 }), 'line 380'],
    ['its scroll bar dragged up', (s) => s.scroll(s.box, 1000), 'line 170'],
    ['the Up arrow', (s) => s.key('ArrowUp'), 'line 377'],
    ['PageUp', (s) => s.key('PageUp'), 'line 362'],
    ['Shift and Space', (s) => s.key(' ', { shiftKey: true }), 'line 362'],
    ['Home', (s) => s.key('Home'), 'line 99'],
    ['Control and Home', (s) => s.key('Home', { ctrlKey: true }), 'line 99'],
  ])('holds its lines once the person scrolls it away with %s', (_case, away, topRow) => {
    const s = stage(after(400), { received: 400 });
    away(s);
    const held = s.rowTexts();
    expect([held.length, s.topRow(), s.jump()?.textContent]).toEqual([301, topRow, 'Jump to newest ↓']);
    s.lines(after(450), { received: 450 });
    s.lines(after(2400), { received: 2400 });
    expect([s.rowTexts(), s.topRow(), s.jump()?.textContent]).toEqual([held, topRow, '2,000 new lines ↓']);
  });

  // Each case: how a person reading brings the box back to its newest line.
  it.each<[string, (s: Stage) => void]>([
    ['End', (s) => s.key('End')],
    ['Control and End', (s) => s.key('End', { ctrlKey: true })],
    ['PageDown to the end', (s) => (s.key('PageDown'), s.key('PageDown'), s.key('PageDown'))],
    ['the scroll bar dragged to the end', (s) => s.scroll(s.box, s.box.scrollHeight)],
    ['the wheel turned down until the end', (s) => (s.wheel(300), s.scroll(s.box, s.box.scrollHeight))],
    ['the jump control', (s) => fireEvent.click(s.jump()!)],
  ])('follows again once the person reads to the newest line with %s', (_case, back) => {
    const s = stage(after(400));
    s.key('PageUp');
    s.key('PageUp');
    s.lines(after(460));
    back(s);
    expect([s.atEnd(), last(s.rowTexts()), s.jump()]).toEqual([true, 'line 459', null]);
    s.lines(after(470));
    expect([s.atEnd(), last(s.rowTexts())]).toEqual([true, 'line 469']);
  });

  it.each(['ArrowUp', 'PageUp', 'Home'])('goes on following after %s while it has nothing to scroll', (key) => {
    const s = stage(numbered(0, 10));
    s.key(key);
    s.lines(numbered(0, 30));
    expect([s.atEnd(), last(s.rowTexts()), s.jump()]).toEqual([true, 'line 29', null]);
  });

  it('stays held for a scroll short of the end, and for a layout that clamps it there', () => {
    const s = stage(after(400));
    s.key('PageUp');
    s.scroll(s.box, s.box.scrollTop + 100);
    s.lines(after(410));
    expect(s.jump()).not.toBeNull();
    // Wider, the held lines take less height: the browser clamps the box to its end meanwhile.
    s.resize(900, 8);
    s.lines(after(420));
    expect([last(s.rowTexts()), s.jump()?.textContent]).toEqual(['line 399', '20 new lines ↓']);
  });

  it('keeps the line read at the top of its view when the window changes its width', () => {
    const s = stage(after(400));
    s.scroll(s.box, 100 * 14 + 5);
    const read = s.topRow();
    s.resize(380, 28);
    expect([s.topRow(), s.box.scrollTop]).toEqual([read, 100 * 28 + 5]);
    s.resize(700, 10);
    expect([s.topRow(), s.box.scrollTop]).toEqual([read, 100 * 10 + 5]);
  });

  it('holds no more rows than the buffer whatever arrives at once, and counts the lines itself without a count given', () => {
    const s = stage(after(400));
    s.key('Home');
    // Bursts longer than the buffer, each with nothing in common with the one before.
    s.lines(after(1000));
    s.lines(after(1400));
    s.lines(after(1410));
    expect([s.rowTexts().length, s.topRow(), s.jump()?.textContent]).toEqual([301, 'line 99', '612 new lines ↓']);
    s.key('End');
    expect([s.rowTexts(), s.atEnd()]).toEqual([after(1410), true]);
  });

  it('moves the keys it takes itself and leaves them to no area around it', () => {
    const s = stage(after(400));
    const keys = ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' '];
    const prevented = keys.map((key) => !fireEvent.keyDown(s.box, { key }));
    expect([prevented, s.areaKeys.mock.calls.length]).toEqual([keys.map(() => true), 0]);
    // Keys that are not the box's reach the page as they are.
    expect([fireEvent.keyDown(s.box, { key: 'c', ctrlKey: true }), s.areaKeys.mock.calls.length]).toEqual([true, 1]);
  });

  it('takes the focus when clicked into, and is in the Tab order', () => {
    const s = stage(after(400));
    expect(s.box.tabIndex).toBe(0);
    fireEvent.mouseDown(s.box.children[200]);
    expect(document.activeElement).toBe(s.box);
    s.key('Home');
    fireEvent.click(s.jump()!);
    expect(document.activeElement).toBe(s.box);
  });

  it('moves the area around it for no line, wherever its end stands', () => {
    const s = stage(after(300), { boxAt: 400 });
    s.lines(after(310));
    s.layout.boxAt = 700;
    s.lines(after(320));
    expect([s.area.scrollTop, s.atEnd()]).toEqual([0, true]);
  });

  it.each([
    [false, 0],
    [true, 500 + BOX_HEIGHT - AREA_HEIGHT],
  ])('opens at its last line; with revealOnOpen %s the area moves to %i to show its end', (revealOnOpen, areaTop) => {
    const s = stage(numbered(0, 40), { boxAt: 500, revealOnOpen });
    expect([s.box.scrollTop, s.area.scrollTop]).toEqual([40 * 14 - BOX_HEIGHT, areaTop]);
  });

  it('counts the lines that dropped off the front and joined between two buffers', () => {
    // [before, after, dropped, joined]
    const table: [string[], string[], number, number][] = [
      [[], ['a'], 0, 1],
      [['a', 'b'], ['a', 'b', 'c'], 0, 1],
      [['a', 'b', 'c'], ['b', 'c', 'd'], 1, 1],
      [['a', 'b', 'c'], ['c', 'd', 'e', 'f'], 2, 3],
      [['a', 'b', 'a', 'b'], ['a', 'b', 'x'], 2, 1],
      [['x', 'x', 'x'], ['x', 'x', 'x'], 0, 0],
      [['a', 'b'], ['c', 'd'], 2, 2],
      [['a', 'b'], [], 0, 0],
    ];
    for (const [before, next, dropped, joined] of table) {
      expect([before, next, droppedLines(before, next), joinedLines(before, next)]).toEqual([before, next, dropped, joined]);
    }
  });

  it('reads the keys as moves of the box', () => {
    const key = (k: string, mods: Partial<Record<'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey', boolean>> = {}) =>
      keyMove({ key: k, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...mods }, 280);
    // [key, modifiers, move]
    const table: [string, object, ReturnType<typeof keyMove>][] = [
      ['ArrowUp', {}, { by: -40 }],
      ['ArrowDown', {}, { by: 40 }],
      ['PageUp', {}, { by: -240 }],
      ['PageDown', {}, { by: 240 }],
      [' ', {}, { by: 240 }],
      [' ', { shiftKey: true }, { by: -240 }],
      ['Home', {}, { to: 'top' }],
      ['Home', { ctrlKey: true }, { to: 'top' }],
      ['End', { ctrlKey: true }, { to: 'end' }],
      ['ArrowUp', { ctrlKey: true }, null],
      ['End', { altKey: true }, null],
      ['a', {}, null],
    ];
    for (const [k, mods, move] of table) expect([k, mods, key(k, mods)]).toEqual([k, mods, move]);
    expect([0, 1, 2, 12_345].map(jumpLabel)).toEqual(['Jump to newest ↓', '1 new line ↓', '2 new lines ↓', '12,345 new lines ↓']);
  });
});
