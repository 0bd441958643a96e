import { describe, expect, it } from 'vitest';
import { summaryLabel, summaryToast } from './summary.pure';
import { titleWithCount, unreadTotal } from './title.pure';

describe('summary label', () => {
  it.each([
    [['Léa'], 'Léa'],
    [['Léa', 'Marc'], 'Léa & Marc'],
    [['Léa', 'Marc', 'Léa'], 'Léa & Marc'],
    [['A', 'B', 'C'], 'A, B et 1 autre(s)'],
    [['A', 'B', 'C', 'D', 'E'], 'A, B et 3 autre(s)'],
    [['A', 'A', 'B', 'C', 'B', 'D'], 'A, B et 2 autre(s)'],
  ])('%j → %s', (names, label) => {
    expect(summaryLabel(names)).toBe(label);
  });
});

describe('summary toast', () => {
  const entry = (title: string, body: string, route = `/dms/${title}`) => ({ title, body, route });

  it('shows nothing for an empty queue', () => {
    expect(summaryToast([])).toBeNull();
  });

  it('shows a single entry whole, with 💬 unless it is a mention', () => {
    expect(summaryToast([entry('Léa', 'coucou')])).toEqual({ text: '💬 Léa: coucou', duration: 6000, route: '/dms/Léa' });
    expect(summaryToast([entry('Marc', '🔔 @anna regarde')])).toEqual({ text: 'Marc: 🔔 @anna regarde', duration: 6000, route: '/dms/Marc' });
  });

  it('counts every entry, names the distinct senders and opens the last one', () => {
    expect(summaryToast([entry('Léa', 'a'), entry('Marc', 'b'), entry('Léa', 'c', '/dms/last')])).toEqual({
      text: '💬 3 messages de Léa & Marc',
      duration: 6000,
      route: '/dms/last',
    });
    expect(summaryToast(['A', 'B', 'C', 'D'].map((n) => entry(n, 'x')))?.text).toBe('💬 4 messages de A, B et 2 autre(s)');
  });
});

describe('unread total', () => {
  it('counts conversations and unmuted servers, a muted channel included', () => {
    const counts = { dm1: 2, g1: 1, c1: 3, c2: 4, c3: 5 };
    const serverCounts = { s1: 7, s2: 5 };
    expect(unreadTotal(counts, serverCounts, new Set())).toBe(15);
    expect(unreadTotal(counts, serverCounts, new Set(['s2']))).toBe(10);
    expect(unreadTotal({}, {}, new Set())).toBe(0);
    // Sums out of step never make the conversations' share negative.
    expect(unreadTotal({ c1: 1 }, { s1: 3 }, new Set())).toBe(3);
  });

  it.each([
    ['Lumenwick', 3, '(3) Lumenwick'],
    ['(3) Lumenwick', 5, '(5) Lumenwick'],
    ['(12)   #général — Équipe | Lumenwick', 0, '#général — Équipe | Lumenwick'],
    ['Lumenwick', 0, 'Lumenwick'],
    ['(beta) Lumenwick', 1, '(1) (beta) Lumenwick'],
  ])('title %j with %d → %j', (title, n, expected) => {
    expect(titleWithCount(title, n)).toBe(expected);
    expect(titleWithCount(titleWithCount(title, n), n)).toBe(expected);
  });
});
