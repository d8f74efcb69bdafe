import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LoomSelector, type LoomPurpose } from '../src/components/LoomSelector';
import { loom_choice_for, loom_choices } from '../src/loom';

afterEach(cleanup);

describe('loom_choices', () => {
  it('offers the five sizes in order, without the runtime default 31', () => {
    expect(loom_choices.map((c) => [c.value, c.label])).toEqual([
      ['none', '2 GiB (default)'],
      ['30', '1 GiB'],
      ['32', '4 GiB'],
      ['33', '8 GiB'],
      ['34', '16 GiB'],
    ]);
  });
});

describe('loom_choice_for', () => {
  it.each([
    [null, 'none'],
    [undefined, 'none'],
    ['', 'none'],
    ['none', 'none'],
    ['31', 'none'],
    ['30', '30'],
    ['32', '32'],
    ['33', '33'],
    ['34', '34'],
    ['35', 'none'],
    ['29', 'none'],
    [' 32', 'none'],
    ['NONE', 'none'],
    ['--loom 32', 'none'],
  ])('stored %j selects %s', (stored, choice) => {
    expect(loom_choice_for(stored)).toBe(choice);
  });
});

describe('LoomSelector', () => {
  it.each<[LoomPurpose, string, string, string]>([
    ['restart', 'Server Memory Size (Loom)', "Restart with Urbit's default 2 GiB loom", 'Restart with --loom 33'],
    ['boot', 'Loom size', "Boot with Urbit's default 2 GiB loom", 'Boot with --loom 33'],
  ])('for %s reads %j with its tooltips', (purpose, label, noneTip, otherTip) => {
    render(<LoomSelector value="none" onChange={() => {}} purpose={purpose} />);
    expect(screen.getByText(label)).toBeTruthy();
    expect(screen.getByRole('button', { name: '2 GiB (default)' }).title).toBe(noneTip);
    expect(screen.getByRole('button', { name: '8 GiB' }).title).toBe(otherTip);
  });

  it('highlights the current choice only, and a click passes on the value and nothing else', () => {
    const onChange = vi.fn();
    render(<LoomSelector value="32" onChange={onChange} purpose="restart" />);
    const pressed = screen
      .getAllByRole('button')
      .map((b) => [b.textContent, b.getAttribute('aria-pressed'), getComputedStyle(b).fontWeight]);
    expect(pressed).toEqual([
      ['2 GiB (default)', 'false', '500'],
      ['1 GiB', 'false', '500'],
      ['4 GiB', 'true', '700'],
      ['8 GiB', 'false', '500'],
      ['16 GiB', 'false', '500'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: '16 GiB' }));
    fireEvent.click(screen.getByRole('button', { name: '2 GiB (default)' }));
    expect(onChange.mock.calls).toEqual([['34'], ['none']]);
  });

  it('draws its row in the wizard\'s colours inside the boot wizard', () => {
    render(
      <div className="boot-wizard">
        <LoomSelector value="30" onChange={() => {}} purpose="boot" />
      </div>,
    );
    const chosen = getComputedStyle(screen.getByRole('button', { name: '1 GiB' }));
    const other = getComputedStyle(screen.getByRole('button', { name: '4 GiB' }));
    expect([chosen.backgroundColor, chosen.color, other.backgroundColor, other.color]).toEqual([
      'rgb(232, 242, 255)',
      'rgb(0, 86, 179)',
      'rgb(255, 255, 255)',
      'rgb(51, 51, 51)',
    ]);
  });

});
