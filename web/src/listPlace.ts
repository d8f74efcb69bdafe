import { useLayoutEffect, useRef, type RefObject } from 'react';

/**
 * The person's place in the ships list: the card at the top of its view and how far the view's
 * top stands below the card's (less than nothing above the first card, in the list's margin).
 * A pixel offset alone is no place: the cards are drawn afresh with their panels closed when the
 * list comes back, and a narrower or wider window wraps them anew, so the same pixel shows
 * another card.
 */
export interface ListPlace {
  pier: string | null;
  index: number;
  offset: number;
}

function cardsOf(list: HTMLElement): HTMLElement[] {
  return [...list.children].filter((el): el is HTMLElement => el.classList.contains('ship-card'));
}

function viewTop(list: HTMLElement): number {
  return list.getBoundingClientRect().top + list.clientTop;
}

/**
 * Where the list stands now, or null for a list without cards. The first card in order that
 * reaches below the view's top is the one at the top (a tall neighbour of a short card keeps
 * it); of the cards of that row, the one kept before (`was`) stays the place, so a place brought
 * back into a row of several cards is not taken for its neighbour's.
 */
export function placeOf(list: HTMLElement, was: ListPlace | null = null): ListPlace | null {
  const cards = cardsOf(list);
  const top = viewTop(list);
  const first = cards.findIndex((card) => card.getBoundingClientRect().bottom > top + 0.5);
  if (first < 0) return null;
  const rowTop = cards[first].getBoundingClientRect().top;
  const kept = cards.findIndex((card) => {
    const r = card.getBoundingClientRect();
    return was !== null && card.dataset.pier === was.pier && r.bottom > top + 0.5 && Math.abs(r.top - rowTop) <= 0.5;
  });
  const index = kept >= 0 ? kept : first;
  const card = cards[index];
  return { pier: card.dataset.pier ?? null, index, offset: top - card.getBoundingClientRect().top };
}

/**
 * Scrolls the list back to a place: its card (by pier, else by position) at the same depth under
 * the view's top. A card now shorter than that depth (its open panels closed) shows from its top.
 */
export function restorePlace(list: HTMLElement, place: ListPlace): void {
  const cards = cardsOf(list);
  const card = cards.find((c) => place.pier !== null && c.dataset.pier === place.pier) ?? cards[place.index];
  if (!card) return;
  const r = card.getBoundingClientRect();
  const offset = place.offset < r.height ? place.offset : 0;
  list.scrollTop += r.top - viewTop(list) + offset;
}

/**
 * Keeps the ships list at the person's card: noted on every scroll, and when a card changes its
 * height in place (a panel opening moves nothing, so what is at the top of the view is the place
 * from then on); brought back when the list returns and when the list itself changes its size (a
 * resize of the window, or a scroll bar that comes or goes).
 */
export function useListPlace(list: RefObject<HTMLElement>, shown: boolean): { onScroll: () => void } {
  const place = useRef<ListPlace | null>(null);
  const size = useRef({ width: 0, height: 0 });

  const noteSize = (el: HTMLElement) => {
    size.current = { width: el.clientWidth, height: el.clientHeight };
  };
  const sameSize = (el: HTMLElement) => el.clientWidth === size.current.width && el.clientHeight === size.current.height;

  useLayoutEffect(() => {
    const el = list.current;
    if (!shown || !el) return;
    noteSize(el);
    if (place.current) restorePlace(el, place.current);
    if (typeof ResizeObserver === 'undefined') return;
    const resizes = new ResizeObserver((entries) => {
      if (entries.some((e) => e.target === el)) {
        noteSize(el);
        if (place.current) restorePlace(el, place.current);
      } else {
        place.current = placeOf(el, place.current);
      }
    });
    resizes.observe(el);
    const watchCards = () => cardsOf(el).forEach((card) => resizes.observe(card));
    watchCards();
    const added = new MutationObserver(watchCards);
    added.observe(el, { childList: true });
    return () => {
      resizes.disconnect();
      added.disconnect();
    };
  }, [list, shown]);

  return {
    onScroll: () => {
      const el = list.current;
      // A scroll that comes with a new size is the layout's, answered by the restore above.
      if (el && sameSize(el)) place.current = placeOf(el, place.current);
    },
  };
}
