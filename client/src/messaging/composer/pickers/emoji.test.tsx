import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { KEYS, setStorages } from '@/foundation/prefs/localPrefs';
import { qk } from '@/foundation/query/keys';
import { EMOJI_CATEGORIES } from './emojiData';
import { filterCustom, searchEmojis } from './emoji.pure';
import { EmojiPicker } from './EmojiPicker';
import { MemoryStore, renderWithQueries, useMemoryStorage } from './testing';

describe('emoji data', () => {
  it('holds the eight categories in order with their counts, first and last emojis', () => {
    const table: [string, number, string, string][] = [
      ['😀 Smileys', 96, '😀', '🤖'],
      ['👋 Gestes', 32, '👋', '👄'],
      ['❤️ Cœurs', 30, '❤️', '🥇'],
      ['🐶 Animaux', 70, '🐶', '🦬'],
      ['🍎 Nourriture', 71, '🍏', '🍹'],
      ['⚽ Sports', 45, '⚽', '🎻'],
      ['🌍 Nature', 55, '🌸', '🌉'],
      ['🚗 Objets', 100, '🚗', '✂️'],
    ];
    expect(EMOJI_CATEGORIES.map((c) => [c.label, c.emojis.length, c.emojis[0], c.emojis.at(-1)])).toEqual(table);
    for (const c of EMOJI_CATEGORIES) for (const e of c.emojis) expect(e).toMatch(/^\S+$/u);
  });
});

describe('emoji search', () => {
  it.each([
    ['an emoji of one category', '🦄', ['🦄']],
    ['an emoji listed in several categories, once', '🔥', ['🔥']],
    ['a base character matches its presentation form', '☹', ['☹️']],
    ['a word matches nothing', 'smile', []],
  ])('%s', (_, search, expected) => {
    expect(searchEmojis(search)).toEqual(expected);
  });

  it('filters custom emoji by name holding the lower-cased search', () => {
    const list = [{ name: 'party_parrot' }, { name: 'Blob' }, { name: 'cat' }];
    expect(filterCustom(list, 'PAR').map((e) => e.name)).toEqual(['party_parrot']);
    expect(filterCustom(list, 'blob')).toEqual([]);
    expect(filterCustom(list, '')).toHaveLength(3);
  });
});

const SMILEYS = EMOJI_CATEGORIES[0]!.emojis;

describe('EmojiPicker', () => {
  let local: MemoryStore;
  beforeEach(() => {
    local = useMemoryStorage();
  });
  afterEach(() => setStorages());

  const customs = [
    { id: 'e1', name: 'parrot', url: '/uploads/parrot.png' },
    { id: 'e2', name: 'blob', url: '/uploads/blob.png' },
  ];
  function open(serverId = '') {
    const onPick = vi.fn();
    const onClose = vi.fn();
    const view = renderWithQueries(<EmojiPicker serverId={serverId} onPick={onPick} onClose={onClose} />, (c) => c.setQueryData(qk.customEmojis('s1'), customs));
    return { onPick, onClose, ...view };
  }
  const stored = () => JSON.parse(local.getItem(KEYS.recentEmojis) ?? 'null') as unknown;
  const pickIn = (section: string, emoji: string) => fireEvent.click(within(screen.getByRole('region', { name: section })).getByRole('button', { name: emoji }));

  it.each([
    ['a repeat moves to the front without duplicate', ['😀', '😃', '😀'], ['😀', '😃']],
    ['the 19th distinct pushes the oldest out', SMILEYS.slice(0, 19), SMILEYS.slice(0, 19).reverse().slice(0, 18)],
  ])('records recent emojis: %s', (_, picks, expected) => {
    // One panel for every pick: the storage, not the panel's own copy, is what is checked.
    const { onPick, onClose } = open();
    for (const emoji of picks) pickIn('😀 Smileys', emoji);
    expect(onPick.mock.calls.map(([e]) => e)).toEqual(picks);
    expect(onClose).toHaveBeenCalledTimes(picks.length);
    expect(stored()).toEqual(expected);
  });

  it('shows recent emojis first, and hides them while searching', () => {
    local.setItem(KEYS.recentEmojis, JSON.stringify(['🚀', '🐶']));
    const { onPick } = open();
    expect(
      within(screen.getByRole('region', { name: 'Récents' }))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['🚀', '🐶']);
    pickIn('Récents', '🐶');
    expect(onPick).toHaveBeenCalledWith('🐶');
    expect(stored()).toEqual(['🐶', '🚀']);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Rechercher un emoji' }), { target: { value: '🐶' } });
    expect(screen.queryByRole('region', { name: 'Récents' })).toBeNull();
  });

  it('reads broken stored data as no recent emojis, and keeps working when storage refuses writes', () => {
    local.setItem(KEYS.recentEmojis, '{not json');
    local.full = true;
    const { onPick } = open();
    expect(screen.queryByRole('region', { name: 'Récents' })).toBeNull();
    pickIn('😀 Smileys', '😃');
    expect(onPick).toHaveBeenCalledWith('😃');
  });

  it('switches category, and searches all categories with an empty text when nothing matches', () => {
    open();
    fireEvent.click(screen.getByRole('tab', { name: '🚗 Objets' }));
    expect(screen.getByRole('tab', { name: '🚗 Objets' }).textContent).toBe('🚗');
    expect(within(screen.getByRole('region', { name: '🚗 Objets' })).getAllByRole('button')).toHaveLength(100);
    const search = screen.getByRole('searchbox', { name: 'Rechercher un emoji' });
    fireEvent.change(search, { target: { value: '🍕' } });
    expect(screen.getByRole('button', { name: '🍕' })).toBeTruthy();
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun résultat')).toBeTruthy();
  });

  it('offers server emoji only with a server; a custom pick hands :name: and is not recorded', () => {
    const { onPick, onClose, unmount } = open('s1');
    fireEvent.click(screen.getByRole('tab', { name: 'Serveur (2)' }));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'PAR' } });
    expect(screen.queryByRole('button', { name: ':blob:' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: ':parrot:' }));
    expect(onPick).toHaveBeenCalledWith(':parrot:');
    expect(onClose).toHaveBeenCalled();
    expect(local.getItem(KEYS.recentEmojis)).toBeNull();
    unmount();
    open();
    expect(screen.queryByRole('tab', { name: /Serveur/ })).toBeNull();
  });

  it('says so when the server has no custom emoji', () => {
    renderWithQueries(<EmojiPicker serverId="s2" onPick={() => {}} onClose={() => {}} />, (c) => c.setQueryData(qk.customEmojis('s2'), []));
    fireEvent.click(screen.getByRole('tab', { name: 'Serveur' }));
    expect(screen.getByText('Aucun emoji personnalisé')).toBeTruthy();
    expect(screen.getByText('Ajoutez-en dans les paramètres du serveur')).toBeTruthy();
  });

  it('is a named dialog that takes the focus and closes on Escape and on a press outside', () => {
    const { onClose } = open();
    const dialog = screen.getByRole('dialog', { name: 'Emojis' });
    expect(document.activeElement).toBe(screen.getByRole('searchbox', { name: 'Rechercher un emoji' }));
    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('panel opened from a button', () => {
  it('leaves a press on that button to the button, and closes on any other press outside', () => {
    const toggle = document.createElement('button');
    const other = document.createElement('button');
    document.body.append(toggle, other);
    toggle.focus();
    const onClose = vi.fn();
    const { unmount } = renderWithQueries(<EmojiPicker serverId="" onPick={() => {}} onClose={onClose} />);
    fireEvent.mouseDown(toggle);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(other);
    expect(onClose).toHaveBeenCalledTimes(1);
    unmount();
    toggle.remove();
    other.remove();
  });
});
