import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Clock } from '@/foundation/clock';
import { KEYS, setStorages } from '@/foundation/prefs/localPrefs';
import { QuickReplies } from './QuickReplies';
import { readQuickReplies, replyTitle, saveQuickReplies } from './quickReplies';
import { MemoryStore, useMemoryStorage } from './testing';

const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const DEFAULTS = [
  ['Merci', 'Merci beaucoup ! 🙏'],
  ['OK', 'Ok, compris !'],
  ['Bientôt', 'Je reviens vers toi bientôt.'],
];

let local: MemoryStore;
beforeEach(() => {
  local = useMemoryStorage();
  toasts.error.mockReset();
});
afterEach(() => setStorages());

describe('quick replies storage', () => {
  it.each([
    ['nothing stored', null],
    ['an empty list', '[]'],
    ['unreadable content', '{oops'],
  ])('gives the three defaults for %s', (_, raw) => {
    if (raw !== null) local.setItem(KEYS.quickReplies, raw);
    expect(readQuickReplies().map((r) => [r.label, r.content])).toEqual(DEFAULTS);
  });

  it('round-trips a saved list', () => {
    const list = [
      { id: '1', label: 'Salut', content: 'Bonjour à tous' },
      { id: '2', label: '', content: '' },
    ];
    saveQuickReplies(list);
    expect(JSON.parse(local.getItem(KEYS.quickReplies)!)).toEqual(list);
    expect(readQuickReplies()).toEqual(list);
  });

  it.each([
    [{ id: 'a', label: 'L', content: 'C' }, 'L'],
    [{ id: 'a', label: '', content: 'C' }, 'C'],
    [{ id: 'a', label: '', content: '' }, '(vide)'],
  ])('titles %o as %s', (reply, title) => {
    expect(replyTitle(reply)).toBe(title);
  });
});

describe('QuickReplies', () => {
  const clock = { now: () => 1_700_000_000_123 } as Clock;
  function open() {
    const onPick = vi.fn();
    const onClose = vi.fn();
    render(<QuickReplies onPick={onPick} onClose={onClose} clock={clock} />);
    return { onPick, onClose };
  }

  it('inserts the content of the chosen reply and closes', () => {
    const { onPick, onClose } = open();
    expect(screen.getByRole('dialog', { name: 'Réponses rapides' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(onPick).toHaveBeenCalledWith('Ok, compris !');
    expect(onClose).toHaveBeenCalled();
  });

  it('edits, deletes, adds with a time id, and saves the list', () => {
    open();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Merci' }));
    fireEvent.click(screen.getByRole('button', { name: 'Modifier' }));
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Libellé 1' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Libellé 1' }), { target: { value: 'Merci !' } });
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer 2' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Contenu 3' }), { target: { value: 'À plus' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    expect(JSON.parse(local.getItem(KEYS.quickReplies)!)).toEqual([
      { id: 'default-merci', label: 'Merci !', content: 'Merci beaucoup ! 🙏' },
      { id: 'default-bientot', label: 'Bientôt', content: 'Je reviens vers toi bientôt.' },
      { id: '1700000000123', label: '', content: 'À plus' },
    ]);
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Merci !', 'Bientôt', 'À plus']);
  });

  it('says so and stays in editing when the storage refuses the list', () => {
    local.full = true;
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Modifier' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder' }));
    expect(toasts.error).toHaveBeenCalledWith('Erreur');
    expect(screen.getByRole('button', { name: 'Sauvegarder' })).toBeTruthy();
  });
});
