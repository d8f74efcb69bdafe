import { describe, expect, it } from 'vitest';
import { placeOf, restorePlace, type ListPlace } from '../src/listPlace';

// A list of cards laid out in rows of `columns`, each row as high as its tallest card, 16 px
// apart below a margin of 24 px; the list's view starts at the window's top.
function grid(heights: number[], columns: number, scrollTop = 0) {
  const rows: number[] = [];
  for (let i = 0; i < heights.length; i += columns) rows.push(Math.max(...heights.slice(i, i + columns)));
  const rowTop = (r: number) => 24 + rows.slice(0, r).reduce((sum, h) => sum + h + 16, 0);
  const list = { clientTop: 0, scrollTop, children: [] as unknown[], getBoundingClientRect: () => ({ top: 0 }) };
  list.children = heights.map((height, i) => ({
    classList: { contains: (c: string) => c === 'ship-card' },
    dataset: { pier: `pier-${i}` },
    getBoundingClientRect: () => {
      const top = rowTop(Math.floor(i / columns)) - list.scrollTop;
      return { top, bottom: top + height, height };
    },
  }));
  return list as unknown as HTMLElement;
}

describe('the place in the ships list', () => {
  // [case, heights, columns, scrolled to, the place kept before, the place]
  it.each<[string, number[], number, number, ListPlace | null, ListPlace]>([
    ['at the top: the first card, the margin above it', [300, 300, 300], 1, 0, null, { pier: 'pier-0', index: 0, offset: -24 }],
    ['inside the second card', [300, 300, 300], 1, 400, null, { pier: 'pier-1', index: 1, offset: 60 }],
    ['in the gap under a card: the next card', [300, 300, 300], 1, 330, null, { pier: 'pier-1', index: 1, offset: -10 }],
    ['two a row: the first of the row', [300, 300, 300, 300], 2, 400, null, { pier: 'pier-2', index: 2, offset: 60 }],
    ['two a row, its neighbour kept before: the neighbour', [300, 300, 300, 300], 2, 400, { pier: 'pier-3', index: 3, offset: 9 }, { pier: 'pier-3', index: 3, offset: 60 }],
    ['past a short card beside a tall one: the tall one', [100, 500, 300, 300], 2, 200, null, { pier: 'pier-1', index: 1, offset: 176 }],
  ])('%s', (_case, heights, columns, scrolled, was, place) => {
    expect(placeOf(grid(heights, columns, scrolled), was)).toEqual(place);
  });

  // [case, heights now, columns now, the place, scrolled to then]
  it.each<[string, number[], number, ListPlace, number]>([
    ['its card, found by its pier', [200, 200, 200], 1, { pier: 'pier-2', index: 0, offset: 30 }, 24 + 2 * 216 + 30],
    ['its card by its place when its pier is gone', [200, 200, 200], 1, { pier: 'gone', index: 1, offset: 30 }, 24 + 216 + 30],
    ['its card shorter now than the depth read: from its top', [200, 200, 200], 1, { pier: 'pier-1', index: 1, offset: 700 }, 24 + 216],
    ['a row of two', [200, 200, 200, 200], 2, { pier: 'pier-3', index: 3, offset: 30 }, 24 + 216 + 30],
  ])('brings back %s', (_case, heights, columns, place, scrolled) => {
    const list = grid(heights, columns);
    restorePlace(list, place);
    expect(list.scrollTop).toBe(scrolled);
  });
});
