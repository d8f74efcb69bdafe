import { pageStorage } from './storage';

export const THEME_KEY = 'zorvek-theme';

// Older product names' keys, read once so a user's choice survives the rename; never written.
const THEME_KEYS_BY_PRIORITY = [THEME_KEY, 'pelnik-theme', 'dunsail-theme'];

type ThemeStorage = Pick<Storage, 'getItem' | 'setItem'>;

/**
 * The stored theme text, unchanged: an unknown value is kept (it draws as dark) so that it is
 * written back as it was. The first key that exists decides, even when it holds an empty text.
 */
export function readTheme(storage: ThemeStorage | null = pageStorage()): string {
  if (!storage) return 'dark';
  for (const key of THEME_KEYS_BY_PRIORITY) {
    let value: string | null;
    try {
      value = storage.getItem(key);
    } catch {
      return 'dark';
    }
    if (value !== null) return value === '' ? 'dark' : value;
  }
  return 'dark';
}

export function storeTheme(theme: string, storage: ThemeStorage | null = pageStorage()): void {
  try {
    storage?.setItem(THEME_KEY, theme);
  } catch {
    // A refused write only costs the choice at the next start.
  }
}

export function nextTheme(theme: string): string {
  return theme === 'light' ? 'dark' : 'light';
}

export function themeToggleFace(theme: string): { icon: string; title: string } {
  return theme === 'light'
    ? { icon: '🌙', title: 'Switch to dark mode' }
    : { icon: '☀️', title: 'Switch to light mode' };
}
