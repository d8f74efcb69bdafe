import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AppRoot } from '../src/AppRoot';
import { freshMock } from './helpers';

beforeEach(() => {
  localStorage.clear();
  freshMock();
});
afterEach(cleanup);

function container(): HTMLElement {
  return document.querySelector('.app-container') as HTMLElement;
}

function toggleButton(): HTMLButtonElement {
  return document.querySelector('.theme-toggle') as HTMLButtonElement;
}

describe('theme at start', () => {
  it.each([
    { name: 'no keys', keys: {}, theme: 'dark' },
    { name: 'only the pelnik key', keys: { 'pelnik-theme': 'light' }, theme: 'light' },
    { name: 'only the dunsail key', keys: { 'dunsail-theme': 'light' }, theme: 'light' },
    {
      name: 'pelnik before dunsail',
      keys: { 'pelnik-theme': 'dark', 'dunsail-theme': 'light' },
      theme: 'dark',
    },
    {
      name: 'current key before the old ones',
      keys: { 'zorvek-theme': 'light', 'pelnik-theme': 'dark' },
      theme: 'light',
    },
    {
      name: 'an empty current key stops the search',
      keys: { 'zorvek-theme': '', 'pelnik-theme': 'light' },
      theme: 'dark',
    },
    {
      name: 'an empty old key stops the search',
      keys: { 'pelnik-theme': '', 'dunsail-theme': 'light' },
      theme: 'dark',
    },
    { name: 'an unknown value', keys: { 'zorvek-theme': 'solarized' }, theme: 'solarized' },
  ])('$name gives $theme and stores it under zorvek-theme', ({ keys, theme }) => {
    for (const [k, v] of Object.entries(keys)) localStorage.setItem(k, v);
    render(<AppRoot />);
    expect(container().dataset.theme).toBe(theme);
    expect(localStorage.getItem('zorvek-theme')).toBe(theme);
    // The old keys are read, never rewritten or removed.
    for (const old of ['pelnik-theme', 'dunsail-theme'] as const) {
      expect(localStorage.getItem(old)).toBe(old in keys ? keys[old as keyof typeof keys] : null);
    }
  });
});

describe('theme toggle', () => {
  it.each([
    { start: 'dark', face: '☀️', title: 'Switch to light mode', next: 'light' },
    { start: 'light', face: '🌙', title: 'Switch to dark mode', next: 'dark' },
    { start: 'solarized', face: '☀️', title: 'Switch to light mode', next: 'light' },
  ])('from $start shows $face and switches to $next', ({ start, face, title, next }) => {
    localStorage.setItem('zorvek-theme', start);
    render(<AppRoot />);
    expect(toggleButton().textContent).toBe(face);
    expect(toggleButton().title).toBe(title);
    fireEvent.click(toggleButton());
    expect(container().dataset.theme).toBe(next);
    expect(localStorage.getItem('zorvek-theme')).toBe(next);
  });

  it('is the first button of the header right part', () => {
    render(<AppRoot />);
    expect(document.querySelector('.header-right')?.firstElementChild).toBe(toggleButton());
  });
});
