import { describe, expect, it } from 'vitest';
import { detectCompletions, emojiEntries, emojiInsertion, replaceToken, channelEntries, commandEntries } from './completion.pure';
import { codeBlock, insertLink, quote, wrapSelection } from './formatting.pure';
import { counterOf, fitWithin, oversizeText, optimisedText, sizeText, tooLongText } from './limits.pure';
import { runSlashCommand } from './slashCommands.pure';

describe('character counter', () => {
  it.each([
    [3199, null],
    [3200, { text: '800 restants', tone: 'normal' }],
    [3600, { text: '400 restants', tone: 'normal' }],
    [3601, { text: '399 restants', tone: 'warning' }],
    [3999, { text: '1 restant', tone: 'warning' }],
    [4000, { text: '0 restant', tone: 'warning' }],
    [4001, { text: '1 caractère en trop', tone: 'error' }],
    [4012, { text: '12 caractères en trop', tone: 'error' }],
  ])('%i characters', (length, expected) => {
    expect(counterOf(length)).toEqual(expected);
  });

  it('names the length in the too-long toast', () => {
    expect(tooLongText(4001)).toBe('Message trop long : 4001/4000 caractères');
  });
});

describe('slash commands', () => {
  it.each([
    ['/me', null],
    ['/me danse', { kind: 'send', text: '*danse*' }],
    ['/me danse  sous la pluie', { kind: 'send', text: '*danse sous la pluie*' }],
    ['/clap un deux trois', { kind: 'send', text: 'un 👏 deux 👏 trois 👏' }],
    ['/clap', null],
    ['/SHRUG', { kind: 'send', text: '¯\\_(ツ)_/¯' }],
    ['/shrug ignoré', { kind: 'send', text: '¯\\_(ツ)_/¯' }],
    ['/tableflip', { kind: 'send', text: '(╯°□°）╯︵ ┻━┻' }],
    ['/unflip', { kind: 'send', text: '┬─┬ ノ( ゜-゜ノ)' }],
    ['/lenny', { kind: 'send', text: '( ͡° ͜ʖ ͡°)' }],
    ['/spoiler la fin', { kind: 'send', text: '||la fin||' }],
    ['/spoiler', null],
    ['/giphy chats', { kind: 'gif', query: 'chats' }],
    ['/x bonjour', null],
    ['bonjour /me', null],
  ])('%s', (text, expected) => {
    expect(runSlashCommand(text)).toEqual(expected);
  });

  it('the shrug text has one backslash', () => {
    expect(runSlashCommand('/shrug')).toEqual({ kind: 'send', text: '¯' + '\\' + '_(ツ)_/¯' });
    expect('¯\\_(ツ)_/¯'.split('\\')).toHaveLength(2);
  });

  it('lists built-in commands first, then bot commands by lower-cased prefix', () => {
    const bots = [
      { name: 'meteo', description: 'Le temps', bot_name: 'Ciel' },
      { name: 'poll', description: '', bot_name: null },
    ];
    const names = commandEntries('ME', bots).map((e) => (e.kind === 'builtin' ? e.name : `bot:${e.command.name}`));
    expect(names).toEqual(['me', 'bot:meteo']);
    expect(commandEntries('', bots)).toHaveLength(10);
  });
});

describe('completion detection', () => {
  const at = (text: string, caret = text.length) => detectCompletions(text, caret);
  it.each([
    ['salut @', { mention: '', channel: null, command: null, emoji: null }],
    ['salut @al', { mention: 'al', channel: null, command: null, emoji: null }],
    ['voir #gé', { mention: null, channel: null, command: null, emoji: null }],
    ['voir #dev-ops', { mention: null, channel: 'dev-ops', command: null, emoji: null }],
    ['voir #', { mention: null, channel: '', command: null, emoji: null }],
    ['/cl', { mention: null, channel: null, command: 'cl', emoji: null }],
    ['/clap a', { mention: null, channel: null, command: null, emoji: null }],
    ['ok :t', { mention: null, channel: null, command: null, emoji: null }],
    ['ok :th', { mention: null, channel: null, command: null, emoji: 'th' }],
    ['ok :+1', { mention: null, channel: null, command: null, emoji: '+1' }],
    ['ok :Th', { mention: null, channel: null, command: null, emoji: null }],
    ['mail a@b.c', { mention: null, channel: null, command: null, emoji: null }],
  ])('%s', (text, expected) => {
    expect(at(text)).toEqual(expected);
  });

  it('reads only the text before the caret', () => {
    expect(at('@al et la suite', 3).mention).toBe('al');
    expect(at('@al et la suite').mention).toBeNull();
  });

  it('offers the built-in thinking, thumbsup, thumbsdown before custom emoji starting with "th"', () => {
    const custom = [
      { id: '1', name: 'Thor', url: '/e/1.png' },
      { id: '2', name: 'other', url: '/e/2.png' },
      { id: '3', name: 'thé', url: '/e/3.png' },
    ];
    const names = emojiEntries('th', custom).map((e) => (e.kind === 'builtin' ? `${e.name} ${e.char}` : `custom:${e.emoji.name}`));
    expect(names).toEqual(['thumbsup 👍', 'thumbsdown 👎', 'thinking 🤔', 'custom:Thor', 'custom:thé']);
  });

  it('caps the emoji list at 8 built-in, 5 custom, 10 in all', () => {
    const custom = Array.from({ length: 7 }, (_, i) => ({ id: String(i), name: `sxx${i}`, url: '' }));
    const entries = emojiEntries('s', custom);
    expect(entries.filter((e) => e.kind === 'builtin')).toHaveLength(8);
    expect(entries).toHaveLength(10);
    expect(entries.slice(8).every((e) => e.kind === 'custom')).toBe(true);
  });

  it('inserts a custom emoji as its name between colons and a space, replacing from the last colon', () => {
    const [entry] = emojiEntries('pa', [{ id: '9', name: 'parrot', url: '/e/9.gif' }]).filter((e) => e.kind === 'custom');
    expect(entry).toBeDefined();
    const out = replaceToken('à 10:30 :pa fin', 11, ':', emojiInsertion(entry!));
    expect(out).toEqual({ text: 'à 10:30 :parrot:  fin', caret: 17 });
    const builtin = emojiEntries('rock', [])[0]!;
    expect(replaceToken(':rock', 5, ':', emojiInsertion(builtin))).toEqual({ text: '🚀 ', caret: 3 });
  });

  it('matches channel names anywhere, case-insensitively, five at most', () => {
    const channels = ['Général', 'dev', 'dev-ops', 'devis', 'Devinettes', 'prod-dev', 'aléa'].map((name, i) => ({ id: String(i), name }));
    expect(channelEntries('DEV', channels).map((c) => c.name)).toEqual(['dev', 'dev-ops', 'devis', 'Devinettes', 'prod-dev']);
    expect(channelEntries('', channels)).toHaveLength(5);
  });
});

describe('formatting', () => {
  it.each([
    ['wraps the selection and selects it', wrapSelection('un mot ici', 3, 6, '**'), { text: 'un **mot** ici', selectionStart: 5, selectionEnd: 8 }],
    ['wraps "texte" when nothing is selected', wrapSelection('ab', 1, 1, '~~'), { text: 'a~~texte~~b', selectionStart: 3, selectionEnd: 8 }],
    ['code block', codeBlock('x', 0, 1), { text: '```\nx\n```', selectionStart: 4, selectionEnd: 5 }],
    ['quote', quote('dit', 0, 3), { text: '> dit', selectionStart: 2, selectionEnd: 5 }],
  ])('%s', (_name, got, expected) => {
    expect(got).toEqual(expected);
  });

  it('writes a link over the selection unless the address is empty or the prefill', () => {
    expect(insertLink('voir ici', 5, 8, 'https://a.fr')).toEqual({ text: 'voir [ici](https://a.fr)', selectionStart: 24, selectionEnd: 24 });
    expect(insertLink('', 0, 0, 'https://a.fr')?.text).toBe('[texte](https://a.fr)');
    expect(insertLink('voir', 0, 4, 'https://')).toBeNull();
    expect(insertLink('voir', 0, 4, '  ')).toBeNull();
  });
});

describe('sizes and file texts', () => {
  it.each([
    [0, '0 o'],
    [1023, '1023 o'],
    [1024, '1 Ko'],
    [1535, '1 Ko'],
    [1536, '2 Ko'],
    [1_048_575, '1024 Ko'],
    [1_048_576, '1.0 Mo'],
    [3_250_586, '3.1 Mo'],
    [52_428_800, '50.0 Mo'],
  ])('%i bytes', (bytes, expected) => {
    expect(sizeText(bytes)).toBe(expected);
  });

  it('names refused files in one toast, singular and plural', () => {
    expect(oversizeText(['film.mp4'])).toBe('film.mp4 dépasse la limite de 50 Mo');
    expect(oversizeText(['a.iso', 'b.zip'])).toBe('a.iso, b.zip dépassent la limite de 50 Mo');
  });

  it('tells the saving of a recompression', () => {
    expect(optimisedText(3_145_728, 614_400)).toBe('Photo optimisée : 3.0 Mo → 600 Ko');
  });

  it.each([
    [4000, 3000, { width: 2048, height: 1536 }],
    [3000, 4000, { width: 1536, height: 2048 }],
    [1200, 800, { width: 1200, height: 800 }],
    [10000, 2, { width: 2048, height: 1 }],
  ])('fits %i×%i within 2048', (w, h, expected) => {
    expect(fitWithin(w, h)).toEqual(expected);
  });
});
