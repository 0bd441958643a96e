import { describe, expect, it } from 'vitest';
import {
  badgeText,
  countdownText,
  dayLabel,
  decodeDisplaySettings,
  fileSizeText,
  firstArrivedSince,
  firstUnreadIndex,
  fullTime,
  imageExpiryText,
  isGrouped,
  jumpLabel,
  liveRegionText,
  mediaHidden,
  parseSticker,
  quoteText,
  reactionTitle,
  separatorBefore,
  typingText,
  videoExpiryText,
} from './timeline.pure';
import { makeMessage } from './testing';

const at = (iso: string, fields: Record<string, unknown> = {}) => makeMessage(1, { created_at: new Date(iso).toISOString(), ...fields });

describe('grouping', () => {
  const five = decodeDisplaySettings({}).groupingMs;
  it.each([
    { name: '4 min 59 s apart, same author', prev: '2026-12-16T10:00:00', next: '2026-12-16T10:04:59', author: 'u1', window: five, grouped: true },
    { name: '5 min apart', prev: '2026-12-16T10:00:00', next: '2026-12-16T10:05:00', author: 'u1', window: five, grouped: false },
    { name: 'another author', prev: '2026-12-16T10:00:00', next: '2026-12-16T10:00:10', author: 'u2', window: five, grouped: false },
    { name: 'after midnight, within the window', prev: '2026-12-16T23:58:00', next: '2026-12-17T00:01:00', author: 'u1', window: five, grouped: true },
    {
      name: 'a 1-minute setting',
      prev: '2026-12-16T10:00:00',
      next: '2026-12-16T10:01:30',
      author: 'u1',
      window: decodeDisplaySettings({ message_grouping_minutes: 1 }).groupingMs,
      grouped: false,
    },
  ])('$name', ({ prev, next, author, window, grouped }) => {
    expect(isGrouped(at(prev), at(next, { author_id: author }), window)).toBe(grouped);
  });

  it('puts a day separator after midnight even inside a group', () => {
    const now = new Date('2026-12-20T12:00:00');
    expect(separatorBefore(at('2026-12-16T23:58:00'), at('2026-12-17T00:01:00'), now)).toBe('Jeudi 17 décembre 2026');
    expect(separatorBefore(at('2026-12-17T08:00:00'), at('2026-12-17T23:01:00'), now)).toBeNull();
    expect(separatorBefore(undefined, at('2026-12-17T08:00:00'), now)).toBe('Jeudi 17 décembre 2026');
  });
});

describe('day labels and times', () => {
  const now = new Date('2026-12-16T09:30:00');
  it.each([
    ['2026-12-16T00:00:01', "Aujourd'hui"],
    ['2026-12-15T23:59:00', 'Hier'],
    ['2026-12-14T12:00:00', 'Lundi 14 décembre 2026'],
    ['2025-01-01T12:00:00', 'Mercredi 1 janvier 2025'],
  ])('%s reads %s', (when, label) => expect(dayLabel(new Date(when), now)).toBe(label));

  it('writes full times with the chosen patterns', () => {
    const h24 = decodeDisplaySettings({});
    const h12us = decodeDisplaySettings({ time_format: '12h', date_format: 'MM/DD/YYYY' });
    const iso = decodeDisplaySettings({ date_format: 'YYYY-MM-DD' });
    expect(fullTime(new Date('2026-12-16T14:05:00').toISOString(), h24, now)).toBe("Aujourd'hui à 14:05");
    expect(fullTime(new Date('2026-12-15T14:05:00').toISOString(), h12us, now)).toBe('Hier à 02:05 PM');
    expect(fullTime(new Date('2026-03-04T07:08:00').toISOString(), h12us, now)).toBe('03/04/2026 07:08 AM');
    expect(fullTime(new Date('2026-03-04T07:08:00').toISOString(), iso, now)).toBe('2026-03-04 07:08');
    expect(fullTime(new Date('2026-03-04T07:08:00').toISOString(), h24, now)).toBe('04/03/2026 07:08');
  });
});

describe('the "Aller en bas" texts', () => {
  it.each([
    [0, 'Aller en bas', '', '0'],
    [1, 'Aller en bas — 1 nouveau message', '1 nouveau message non lu', '1'],
    [2, 'Aller en bas — 2 nouveaux messages', '2 nouveaux messages non lus', '2'],
    [99, 'Aller en bas — 99 nouveaux messages', '99 nouveaux messages non lus', '99'],
    [120, 'Aller en bas — 120 nouveaux messages', '120 nouveaux messages non lus', '99+'],
  ])('%i', (n, label, live, badge) => {
    expect(jumpLabel(n)).toBe(label);
    expect(liveRegionText(n)).toBe(live);
    expect(badgeText(n)).toBe(badge);
  });
});

describe('unread', () => {
  it.each([
    [50, 3, 47],
    [50, 0, -1],
    [10, 30, 0],
    [0, 3, -1],
  ])('%i loaded with %i unread starts at %i', (length, unread, index) => expect(firstUnreadIndex(length, unread)).toBe(index));

  it('finds the first message that arrived while reading', () => {
    const opened = Date.parse('2026-12-16T10:00:00Z');
    const m = (n: number, iso: string) => makeMessage(n, { created_at: iso });
    const before = [m(1, '2026-12-16T09:00:00Z'), m(2, '2026-12-16T09:59:59Z')];
    expect(firstArrivedSince(before, opened)).toBeNull();
    expect(firstArrivedSince([...before, m(3, '2026-12-16T10:00:00Z'), m(4, '2026-12-16T10:01:00Z')], opened)).toBe('3');
    expect(firstArrivedSince([m(5, '2026-12-16T10:02:00Z')], opened)).toBe('5');
  });
});

describe('row texts', () => {
  it.each([
    [0, 'Expiré'],
    [-5000, 'Expiré'],
    [1, '⏱ 1s'],
    [59_000, '⏱ 59s'],
    [59_001, '⏱ 1min'],
    [60_001, '⏱ 2min'],
    [3_599_000, '⏱ 60min'],
    [3_600_000, '⏱ 1h'],
    [3_600_001, '⏱ 2h'],
  ])('countdown %i ms ahead reads %s', (ahead, label) => expect(countdownText(1_000_000 + ahead, 1_000_000)).toBe(label));

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [52_428_800, '50.0 MB'],
  ])('%i bytes read %s', (bytes, label) => expect(fileSizeText(bytes)).toBe(label));

  it('labels expiring media', () => {
    const when = new Date(2026, 11, 16, 18, 5);
    expect(imageExpiryText(when.toISOString(), when.getTime() - 1)).toBe('Expire 16/12 18:05');
    expect(imageExpiryText(when.toISOString(), when.getTime())).toBe('Expiré');
    expect(videoExpiryText(when.toISOString(), when.getTime() - 1)).toBe('Expire le 16/12/2026 18:05');
    expect(videoExpiryText(when.toISOString(), when.getTime() + 1)).toBe('Vidéo expirée');
  });

  it('titles reactions', () => {
    expect(reactionTitle(1)).toBe('1 personne a réagi');
    expect(reactionTitle(2)).toBe('2 personnes ont réagi');
  });

  it('quotes answered messages', () => {
    expect(quoteText(null)).toBe('Message original supprimé');
    expect(quoteText('')).toBe('Message original supprimé');
    expect(quoteText('**gras** et `code`')).toBe('gras et code');
    const long = 'é'.repeat(81);
    expect(quoteText(long)).toBe(`${'é'.repeat(80)}…`);
    expect(quoteText('é'.repeat(80))).toBe('é'.repeat(80));
  });

  it('says who is typing', () => {
    expect(typingText([])).toBe('');
    expect(typingText(['bob'])).toBe("bob est en train d'écrire...");
    expect(typingText(['bob', 'carol', 'dan'])).toBe("bob, carol sont en train d'écrire...");
  });

  it.each([
    ['[sticker:🐱:chat]', { kind: 'emoji', emoji: '🐱', name: 'chat' }],
    ['[sticker:chat](/uploads/abc.png)', { kind: 'image', name: 'chat', url: '/uploads/abc.png' }],
    ['voici [sticker:🐱:chat]', null],
    ['[sticker:🐱:chat] encore', null],
    ['bonjour', null],
  ])('sticker %s', (content, sticker) => expect(parseSticker(content)).toEqual(sticker));
});

describe('explicit media filter', () => {
  const other = makeMessage(1, { author_id: 'u2' });
  const own = makeMessage(2, { author_id: 'me' });
  it.each([
    { filter: 'none', roleless: null, message: other, hidden: false },
    { filter: 'all', roleless: null, message: other, hidden: true },
    { filter: 'all', roleless: null, message: own, hidden: false },
    { filter: 'members_without_roles', roleless: null, message: other, hidden: true },
    { filter: 'members_without_roles', roleless: new Set<string>(), message: other, hidden: false },
    { filter: 'members_without_roles', roleless: new Set(['u2']), message: other, hidden: true },
  ] as const)('$filter, members known: $roleless', ({ filter, roleless, message, hidden }) => {
    expect(mediaHidden(message, 'me', filter, roleless)).toBe(hidden);
  });

  it('reads the settings with their defaults', () => {
    expect(decodeDisplaySettings(null)).toEqual({
      linkPreview: true,
      groupingMs: 300_000,
      timePattern: 'HH:mm',
      datePattern: 'dd/MM/yyyy',
      showTimestamps: 'always',
      explicitFilter: 'none',
    });
    expect(decodeDisplaySettings({ show_timestamps: 'hover', explicit_content_filter: 'all', link_preview: false }).showTimestamps).toBe('hover');
  });
});
