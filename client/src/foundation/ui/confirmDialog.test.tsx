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
    expect(document.activeElement?.textContent).toBe('Annuler');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await expect(second).resolves.toBe(false);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('keeps Tab inside and gives the focus back to what asked', async () => {
    render(
      <>
        <button type="button">Supprimer</button>
        <ConfirmDialogHost />
      </>,
    );
    const opener = screen.getByText('Supprimer');
    opener.focus();
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmDialog({ message: 'Supprimer #général ?', danger: true, confirmLabel: 'Oui' });
    });
    const cancel = screen.getByText('Annuler');
    const confirm = screen.getByText('Oui');
    fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(confirm, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);
    fireEvent.mouseDown(screen.getByRole('alertdialog').parentElement!);
    await expect(answer).resolves.toBe(false);
    expect(document.activeElement).toBe(opener);
  });
});
