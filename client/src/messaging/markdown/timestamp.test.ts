import { formatTimestamp, relativeFr } from './timestamp.pure';

// Dates below are read in UTC; Node applies a TZ change at run time.
process.env.TZ = 'UTC';

const NOW = Date.UTC(2026, 11, 14, 12, 0, 0);
const S = NOW / 1000;

describe('relative form', () => {
  const cases: [string, number, string][] = [
    ['now', 0, "à l'instant"],
    ['59 s ago', -59, "à l'instant"],
    ['30 s ahead', 30, "à l'instant"],
    ['60 s ago', -60, 'il y a 1 minute'],
    ['119 s ago rounds down', -119, 'il y a 1 minute'],
    ['2 min ahead', 120, 'dans 2 minutes'],
    ['59 min 59 s ago', -3599, 'il y a 59 minutes'],
    ['1 h ago', -3600, 'il y a 1 heure'],
    ['23 h ahead', 23 * 3600, 'dans 23 heures'],
    ['1 day ago', -86400, 'il y a 1 jour'],
    ['400 days ahead', 400 * 86400, 'dans 400 jours'],
  ];
  it.each(cases)('%s', (_n, delta, expected) => {
    expect(relativeFr((S + delta) * 1000, NOW)).toBe(expected);
  });

  it('second 0 is days ago', () => {
    expect(formatTimestamp('0', 'R', NOW)?.text).toBe(`il y a ${Math.floor(S / 86400)} jours`);
  });
});

describe('fixed forms', () => {
  const when = String(Date.UTC(2026, 2, 5, 9, 7, 3) / 1000);
  const cases: [string, Parameters<typeof formatTimestamp>[1], string][] = [
    ['short date', 'D', '05/03/2026'],
    ['short date, lower case', 'd', '05/03/2026'],
    ['short time', 't', '09:07'],
    ['date and time with seconds', 'F', '05/03/2026 09:07:03'],
  ];
  it.each(cases)('%s', (_n, style, expected) => {
    expect(formatTimestamp(when, style, NOW)?.text).toBe(expected);
  });

  it('the tooltip is the full French date and time', () => {
    expect(formatTimestamp(when, 'R', NOW)?.title).toBe('jeudi 5 mars 2026 à 09:07:03');
  });

  it.each(['8640000000001', '99999999999999999999', '1'.repeat(400)])('%s seconds are out of range', (secs) => {
    expect(formatTimestamp(secs, 'F', NOW)).toBeNull();
  });
});
