import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ConfirmDialogHost, confirmDialog } from './confirmDialog';

describe('confirmDialog', () => {
  it('resolves true on confirm and false on Escape, one dialog at a time, focus on cancel', async () => {
    render(<ConfirmDialogHost />);
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = confirmDialog({ message: 'Quitter le serveur "Forge" ?', danger: true, confirmLabel: 'Quitter' });
      second = confirmDialog('Encore ?');
    });
    expect(screen.getAllByRole('alertdialog')).toHaveLength(1);
    expect(document.activeElement?.textContent).toBe('Annuler');
    fireEvent.click(screen.getByText('Quitter'));
    await expect(first).resolves.toBe(true);
    expect(screen.getByText('Encore ?')).toBeTruthy();
    expect(screen.getByText('Confirmer')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    await expect(second).resolves.toBe(false);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
