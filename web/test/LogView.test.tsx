import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LogView, rowKeys } from '../src/components/LogView';

afterEach(cleanup);

function rows(): HTMLElement[] {
  const box = document.querySelector('.log-view') as HTMLElement;
  // The last child is the scroll marker.
  return [...box.children].slice(0, -1) as HTMLElement[];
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

  it('scrolls the marker under the last line into view after every change', () => {
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    try {
      const { rerender } = render(<LogView logs={['a']} />);
      rerender(<LogView logs={['a', 'b']} />);
      expect(scroll).toHaveBeenCalledTimes(2);
      const marker = scroll.mock.contexts[1] as Element;
      expect(marker.previousElementSibling?.textContent).toBe('b');
      expect(scroll.mock.calls[1][0]).toMatchObject({ behavior: 'smooth' });
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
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
