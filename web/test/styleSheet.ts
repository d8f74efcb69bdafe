// The page's fixed colours live in custom properties of :root. jsdom cascades a custom property
// but leaves a `var()` in a colour as written, so a computed colour would read "var(--accent)"
// and a shorthand holding one would be dropped whole. The sheet the tests load therefore has each
// fixed property written out where it is used. The theme's properties, which the light container
// declares again, stay as they are: which of their values applies depends on where the element
// sits, and that is the browser tests' part.

const RULE = /([^{}]*)\{([^{}]*)\}/g;
const DECLARATION = /(--[\w-]+)\s*:\s*([^;]+);/g;
const USE = /var\(\s*(--[\w-]+)\s*\)/g;

export function withFixedProperties(css: string): string {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const values = new Map<string, string>();
  const declaredElsewhere = new Set<string>();
  for (const [, selector, body] of text.matchAll(RULE)) {
    const atRoot = selector.trim() === ':root';
    for (const [, name, value] of body.matchAll(DECLARATION)) {
      if (atRoot && !values.has(name)) values.set(name, value.trim());
      else declaredElsewhere.add(name);
    }
  }
  const fixed = new Map([...values].filter(([name]) => !declaredElsewhere.has(name)));

  const resolve = (value: string, seen: string[]): string =>
    value.replace(USE, (use, name: string) => {
      if (!values.has(name) && !declaredElsewhere.has(name)) {
        throw new Error(`the style sheet uses ${name}, which it never declares`);
      }
      if (!fixed.has(name)) return use;
      if (seen.includes(name)) throw new Error(`${[...seen, name].join(' → ')} refer to each other`);
      return resolve(fixed.get(name) as string, [...seen, name]);
    });
  return resolve(text, []);
}
