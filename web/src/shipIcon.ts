import { pageStorage } from './storage';

// A ship's picture: its chosen icon (a page file such as "/1F680.svg") or its sigil, and the
// per-pier copy of the chosen icon that the page keeps in local storage.

export const SHIP_ICON_CACHE_KEY = 'zorvek-ship-icons';

/**
 * Whether a ship icon may be shown: only a path of the page's own origin. The ships file is
 * free text, so anything else (another site, "//host/…", a "data:" or "javascript:" address)
 * falls back to the sigil instead of being loaded.
 */
export function isPageIconPath(path: string): boolean {
  if (!path.startsWith('/') || path.startsWith('//') || path.startsWith('/\\')) return false;
  // The address parser drops tabs and line breaks, which could turn "/\t/host" into "//host".
  return !/[\u0000-\u001f\u007f]/.test(path);
}

/** The picture source of an icon path: the whole path URI-encoded, its "/" kept. */
export function iconSrc(path: string): string {
  return encodeURI(path);
}

/**
 * The picture source of a sigil's SVG text, every character outside the unreserved set
 * (letters, digits, "-", ".", "_", "~") percent-encoded. encodeURIComponent alone leaves
 * "!", "'", "(", ")" and "*" as they are.
 */
export function sigilSrc(svg: string): string {
  const encoded = encodeURIComponent(svg).replace(
    /[!'()*]/g,
    (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`,
  );
  return `data:image/svg+xml;charset=utf-8,${encoded}`;
}

type IconStorage = Pick<Storage, 'getItem' | 'setItem'>;

function readCache(storage: IconStorage): Record<string, unknown> | null {
  // Without a prototype a pier path such as "__proto__" is a member like any other.
  const cache = Object.create(null) as Record<string, unknown>;
  const text = storage.getItem(SHIP_ICON_CACHE_KEY);
  if (text === null) return cache;
  const parsed: unknown = JSON.parse(text);
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  return Object.assign(cache, parsed);
}

export function read_cached_ship_icon(
  pierPath: string,
  storage: IconStorage | null = pageStorage(),
): string {
  try {
    const cache = storage ? readCache(storage) : null;
    const icon = cache?.[pierPath];
    return typeof icon === 'string' ? icon.trim() : '';
  } catch {
    return '';
  }
}

/** Stores the pier's icon, or forgets it for an empty one. A failure leaves the storage as it was. */
export function write_cached_ship_icon(
  pierPath: string,
  iconPath: string,
  storage: IconStorage | null = pageStorage(),
): void {
  try {
    const cache = storage ? readCache(storage) : null;
    if (!storage || !cache) return;
    if (iconPath) cache[pierPath] = iconPath;
    else delete cache[pierPath];
    storage.setItem(SHIP_ICON_CACHE_KEY, JSON.stringify(cache));
  } catch {
    // An unreadable or full storage only costs the copy; the ships file keeps the choice.
  }
}
