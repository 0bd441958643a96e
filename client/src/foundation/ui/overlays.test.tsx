import { useRef, useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ContextMenu, MenuItem, MenuSeparator } from './ContextMenu';
import { Modal } from './Modal';

function focused(): string {
  const el = document.activeElement as HTMLElement | null;
  return el?.getAttribute('aria-label') ?? el?.textContent ?? '';
}

/** A dialog opened from a button, whose parent re-renders on demand as a live event would. */
function DialogHarness({ onClosed }: { onClosed(): void }) {
  const [open, setOpen] = useState(false);
  const [tick, setTick] = useState(0);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Ouvrir
      </button>
      <button type="button" onClick={() => setTick((t) => t + 1)}>
        Ailleurs {tick}
      </button>
      {open ? (
        // A new close handler on every render, as the sidebar hands it.
        <Modal
          title={`Paramètres ${tick}`}
          onClose={() => {
            setOpen(false);
            onClosed();
          }}
        >
          <input aria-label="Nom" defaultValue="" />
          <textarea aria-label="Sujet" />
          <button type="button">Enregistrer</button>
        </Modal>
      ) : null}
      <button type="button" data-testid="live" hidden onClick={() => setTick((t) => t + 1)} />
    </>
  );
}

describe('Modal', () => {
  it('keeps the caret and the typing where they are when its parent re-renders', () => {
    render(<DialogHarness onClosed={() => {}} />);
    fireEvent.click(screen.getByText('Ouvrir'));
    expect(focused()).toBe('Nom');
    const topic = screen.getByLabelText('Sujet') as HTMLTextAreaElement;
    topic.focus();
    fireEvent.change(topic, { target: { value: 'en cours' } });
    fireEvent.click(screen.getByTestId('live'));
    expect(screen.getByRole('dialog', { name: 'Paramètres 1' })).toBeTruthy();
    expect(document.activeElement).toBe(topic);
    expect(topic.value).toBe('en cours');
  });

  it('wraps Tab inside, closes on Escape and hands the focus back to its opener', () => {
    const closed = vi.fn();
    render(<DialogHarness onClosed={closed} />);
    const opener = screen.getByText('Ouvrir');
    opener.focus();
    fireEvent.click(opener);
    const save = screen.getByText('Enregistrer');
    save.focus();
    fireEvent.keyDown(save, { key: 'Tab' });
    expect(focused()).toBe('Fermer');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(save);
    fireEvent.keyDown(save, { key: 'Escape' });
    expect(closed).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('lets only the innermost of two open dialogs take Escape', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <Modal title="Dehors" onClose={outer}>
        <input aria-label="A" />
        <Modal title="Dedans" onClose={inner}>
          <input aria-label="B" />
        </Modal>
      </Modal>,
    );
    expect(focused()).toBe('B');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });
});

function MenuHarness({ onPick }: { onPick(what: string): void }) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button ref={anchor} type="button" onClick={() => setOpen((v) => !v)}>
        Menu
      </button>
      <p>Dehors</p>
      {open ? (
        <ContextMenu x={10} y={10} label="Actions" anchor={anchor} onClose={() => setOpen(false)}>
          <MenuItem onSelect={() => onPick('lu')}>Marquer comme lu</MenuItem>
          <MenuItem onSelect={() => onPick('lien')}>Copier le lien</MenuItem>
          <MenuSeparator />
          <MenuItem onSelect={() => onPick('param')}>Paramètres du canal</MenuItem>
        </ContextMenu>
      ) : null}
    </>
  );
}

describe('ContextMenu', () => {
  it('moves with the arrows, Home and End, wrapping at both ends', () => {
    render(<MenuHarness onPick={() => {}} />);
    fireEvent.click(screen.getByText('Menu'));
    const steps: [string, string][] = [
      ['ArrowDown', 'Copier le lien'],
      ['ArrowDown', 'Paramètres du canal'],
      ['ArrowDown', 'Marquer comme lu'],
      ['ArrowUp', 'Paramètres du canal'],
      ['Home', 'Marquer comme lu'],
      ['End', 'Paramètres du canal'],
    ];
    expect(focused()).toBe('Marquer comme lu');
    for (const [key, expected] of steps) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect([key, focused()]).toEqual([key, expected]);
    }
  });

  it.each([['Escape'], ['Tab']])('closes on %s and the focus returns to its button', (key) => {
    render(<MenuHarness onPick={() => {}} />);
    const button = screen.getByText('Menu');
    button.focus();
    fireEvent.click(button);
    expect(screen.getByRole('menu', { name: 'Actions' })).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it('is closed by its own button as a toggle, and by a press outside', () => {
    render(<MenuHarness onPick={() => {}} />);
    const button = screen.getByText('Menu');
    // A real click is a press and then the click: the press must not close it first.
    fireEvent.click(button);
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('Dehors'));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
