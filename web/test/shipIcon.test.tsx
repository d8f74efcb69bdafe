import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import {
  SHIP_ICON_CACHE_KEY,
  iconSrc,
  isPageIconPath,
  read_cached_ship_icon,
  sigilSrc,
  write_cached_ship_icon,
} from '../src/shipIcon';
import { useSigil, type SigilState } from '../src/useSigil';
import { freshMock, settle } from './helpers';

const PIER = 'C:\\piers\\zod';

describe('isPageIconPath', () => {
  it.each([
    ['/1F680.svg', true],
    ['/icons/sub dir/1F680.svg', true],
    ['/', true],
    ['', false],
    ['1F680.svg', false],
    ['//evil.example/x.svg', false],
    ['/\\evil.example/x.svg', false],
    ['/\t/evil.example/x.svg', false],
    ['/\n/evil.example/x.svg', false],
    ['https://evil.example/x.svg', false],
    ['data:image/svg+xml,<svg/>', false],
    ['javascript:alert(1)', false],
  ])('%j: %s', (path, ok) => {
    expect(isPageIconPath(path)).toBe(ok);
  });
});

describe('picture sources', () => {
  it.each([
    ['/1F680.svg', '/1F680.svg'],
    ['/my icons/ü.svg', '/my%20icons/%C3%BC.svg'],
    ['/a#b?c.svg', '/a#b?c.svg'],
  ])('icon %j loads from %j', (path, src) => {
    expect(iconSrc(path)).toBe(src);
  });

  it('percent-encodes every character of the sigil outside the unreserved set', () => {
    expect(sigilSrc('<svg a="1"># %</svg>')).toBe(
      'data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D%221%22%3E%23%20%25%3C%2Fsvg%3E',
    );
  });

  it.each([
    ["(", '%28'],
    [")", '%29'],
    ["!", '%21'],
    ["'", '%27'],
    ['*', '%2A'],
    ['-._~aZ09', '-._~aZ09'],
  ])('writes %j of a sigil as %j', (text, encoded) => {
    expect(sigilSrc(`<svg>${text}</svg>`)).toBe(`data:image/svg+xml;charset=utf-8,%3Csvg%3E${encoded}%3C%2Fsvg%3E`);
  });
});

describe('icon cache', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['absent key', null, ''],
    ['text that does not parse', '{not json', ''],
    ['a list', '["/1F680.svg"]', ''],
    ['no member', '{"C:\\\\piers\\\\nec":"/1F680.svg"}', ''],
    ['a member that is not text', '{"C:\\\\piers\\\\zod":42}', ''],
    ['a member', '{"C:\\\\piers\\\\zod":"  /1F680.svg "}', '/1F680.svg'],
  ])('reads %s as %j', (_what, stored, icon) => {
    if (stored !== null) localStorage.setItem(SHIP_ICON_CACHE_KEY, stored);
    expect(read_cached_ship_icon(PIER)).toBe(icon);
  });

  it('sets and removes one pier member, keeping the others', () => {
    write_cached_ship_icon('C:\\piers\\nec', '/2B50.svg');
    write_cached_ship_icon(PIER, '/1F680.svg');
    expect(JSON.parse(localStorage.getItem(SHIP_ICON_CACHE_KEY)!)).toEqual({
      'C:\\piers\\nec': '/2B50.svg',
      [PIER]: '/1F680.svg',
    });
    write_cached_ship_icon(PIER, '');
    expect(JSON.parse(localStorage.getItem(SHIP_ICON_CACHE_KEY)!)).toEqual({
      'C:\\piers\\nec': '/2B50.svg',
    });
  });

  it('treats "__proto__" as a pier path like any other', () => {
    write_cached_ship_icon('__proto__', '/1F680.svg');
    expect(read_cached_ship_icon('__proto__')).toBe('/1F680.svg');
    expect(read_cached_ship_icon('constructor')).toBe('');
  });

  it('leaves stored text that does not parse as it was', () => {
    localStorage.setItem(SHIP_ICON_CACHE_KEY, '{cut');
    write_cached_ship_icon(PIER, '/1F680.svg');
    expect(localStorage.getItem(SHIP_ICON_CACHE_KEY)).toBe('{cut');
  });

  it('reads as empty and drops writes when the storage refuses', () => {
    const refusing = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: vi.fn(),
    };
    expect(read_cached_ship_icon(PIER, refusing)).toBe('');
    expect(() => write_cached_ship_icon(PIER, '/1F680.svg', refusing)).not.toThrow();
    const full = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
    expect(() => write_cached_ship_icon(PIER, '/1F680.svg', full)).not.toThrow();
  });
});

describe('useSigil', () => {
  let mock: MockBridge;
  let seen: SigilState[];

  function Probe(props: { name: string; pier: string; onError?: (e: unknown) => void }) {
    seen.push(useSigil(props.name, props.pier, 108, props.onError));
    return null;
  }
  const last = () => seen[seen.length - 1];

  beforeEach(() => {
    vi.useFakeTimers();
    mock = freshMock();
    seen = [];
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('asks for nothing while the azimuth name is blank', async () => {
    render(<Probe name="  " pier={PIER} />);
    await settle();
    expect(mock.count('render_sigil')).toBe(0);
    expect(seen.every((s) => s.sigil === null && !s.rendering)).toBe(true);
  });

  it('renders the trimmed name with the icon options and is rendering until the reply', async () => {
    mock.defer('render_sigil');
    render(<Probe name=" ~zod " pier={PIER} />);
    await settle();
    expect(mock.callsOf('render_sigil').map((c) => c.args)).toEqual([
      { patp: '~zod', icon: true, size: 108, margin: false },
    ]);
    expect(seen[0]).toEqual({ sigil: null, rendering: true });
    mock.pendingCalls('render_sigil')[0].resolve('<svg/>');
    await settle();
    expect(last()).toEqual({ sigil: '<svg/>', rendering: false });
  });

  it('drops a reply for an earlier name or pier', async () => {
    mock.defer('render_sigil');
    const { rerender } = render(<Probe name="~zod" pier={PIER} />);
    await settle();
    rerender(<Probe name="~zod" pier="C:\\piers\\other" />);
    await settle();
    const [first, second] = mock.pendingCalls('render_sigil');
    second.resolve('<svg id="other"/>');
    await settle();
    first.resolve('<svg id="zod"/>');
    await settle();
    expect(last()).toEqual({ sigil: '<svg id="other"/>', rendering: false });
  });

  it('reports a refusal and keeps no sigil', async () => {
    mock.fail('render_sigil', 'unknown phoneme abc');
    const onError = vi.fn();
    render(<Probe name="~abc" pier={PIER} onError={onError} />);
    await settle();
    expect(onError).toHaveBeenCalledWith('unknown phoneme abc');
    expect(last()).toEqual({ sigil: null, rendering: false });
  });
});
