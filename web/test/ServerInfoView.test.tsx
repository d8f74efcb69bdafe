import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ServerInfoView } from '../src/components/ServerInfoView';

afterEach(cleanup);

const actions = { onStop: vi.fn(), onRestart: vi.fn(), onDelete: vi.fn(), onRemove: vi.fn() };

describe('Check for Updates button', () => {
  it('is shown only when the root hands over the check', () => {
    render(<ServerInfoView ships={[]} {...actions} checkingUpdate={false} />);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it.each([
    { checking: false, label: 'Check for Updates', disabled: false },
    { checking: true, label: 'Checking…', disabled: true },
  ])('reads $label while checking is $checking', ({ checking, label, disabled }) => {
    const onCheck = vi.fn();
    render(
      <ServerInfoView ships={[]} {...actions} onCheckForUpdates={onCheck} checkingUpdate={checking} />,
    );
    const button = screen.getByRole('button', { name: label }) as HTMLButtonElement;
    expect(button.disabled).toBe(disabled);
    fireEvent.click(button);
    expect(onCheck).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});
