import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LogView, endInView, rowKeys, scrollToShowEnd } from '../src/components/LogView';

afterEach(cleanup);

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

  it('brings its newest line into view inside the box after every change', () => {
    const { rerender } = render(<LogView logs={['a']} />);
    const box = document.querySelector('.log-view') as HTMLElement;
    Object.defineProperty(box, 'scrollHeight', { configurable: true, value: 900 });
    rerender(<LogView logs={['a', 'b']} />);
    expect(box.scrollTop).toBe(900);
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
