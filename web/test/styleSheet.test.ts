import { describe, expect, it } from 'vitest';
import styles from '../src/styles.css?raw';
import { withFixedProperties } from './styleSheet';

describe('the sheet the component tests load', () => {
  it.each([
    {
      name: 'a fixed property is written out',
      css: ':root { --edge: #7f1d1d; } .x { border: 1px solid var(--edge); }',
      shows: '.x { border: 1px solid #7f1d1d; }',
    },
    {
      name: 'a fixed property naming another takes its value',
      css: ':root { --a: #111111; --b: var(--a); } .x { color: var(--b); }',
      shows: '.x { color: #111111; }',
    },
    {
      name: 'a property the light container declares again stays',
      css: ":root { --bg: #060b14; } [data-theme='light'] { --bg: #ffffff; } .x { color: var(--bg); }",
      shows: '.x { color: var(--bg); }',
    },
    {
      name: 'a property declared again inside a media rule stays',
      css: ':root { --w: 1px; } @media (max-width: 720px) { .y { --w: 2px; } } .x { width: var(--w); }',
      shows: '.x { width: var(--w); }',
    },
  ])('$name', ({ css, shows }) => {
    expect(withFixedProperties(css)).toContain(shows);
  });

  it.each([
    { name: 'a property never declared', css: '.x { color: var(--danger-grond); }', error: /--danger-grond/ },
    { name: 'properties naming each other', css: ':root { --a: var(--b); --b: var(--a); } .x { color: var(--a); }', error: /refer to each other/ },
  ])('refuses $name', ({ css, error }) => {
    expect(() => withFixedProperties(css)).toThrow(error);
  });

  it("leaves only the theme's properties in the page's sheet", () => {
    const left = new Set([...withFixedProperties(styles).matchAll(/var\((--[\w-]+)\)/g)].map((m) => m[1]));
    const light = styles.match(/\[data-theme='light'\] \{([^}]*)\}/)?.[1] ?? '';
    const theme = new Set([...light.matchAll(/(--[\w-]+):/g)].map((m) => m[1]));
    expect(theme.size).toBe(13);
    expect([...left].filter((name) => !theme.has(name))).toEqual([]);
  });
});
