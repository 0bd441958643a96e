import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { checkSchedule, earliestInputValue, localToUtcIso } from './schedule.pure';

// A zone with summer time, so that "local" and "UTC" differ and differ by season.
const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Paris';
});
afterAll(() => {
  process.env.TZ = savedZone;
});

describe('local time to UTC', () => {
  it.each([
    ['2026-12-17T09:30', '2026-12-17T08:30:00.000Z'],
    ['2026-07-01T23:59:45', '2026-07-01T21:59:45.000Z'],
    ['2027-01-01T00:30', '2026-12-31T23:30:00.000Z'],
    ['2028-02-29T12:00', '2028-02-29T11:00:00.000Z'],
  ])('%s in Paris is %s', (value, iso) => {
    expect(localToUtcIso(value)).toBe(iso);
  });

  it.each(['', '2026-12-17', '17/12/2026 09:30', '2026-02-30T10:00', '2026-12-17T24:00', '2026-13-01T10:00', '2026-03-29T02:30'])('"%s" is no moment', (value) => {
    expect(localToUtcIso(value)).toBeNull();
  });
});

describe('schedule checks', () => {
  it.each([
    ['', '2026-12-17T09:30', { ok: false, error: 'Message vide' }],
    [' \n ', '2026-12-17T09:30', { ok: false, error: 'Message vide' }],
    ['Salut', '', { ok: false, error: 'Choisir une date' }],
    ['  Salut ', '2026-12-17T09:30', { ok: true, content: 'Salut', sendAt: '2026-12-17T08:30:00.000Z' }],
  ])('"%s" at "%s"', (text, value, expected) => {
    expect(checkSchedule(text, value)).toEqual(expected);
  });

  it.each([
    [new Date('2026-12-16T16:00:00.000Z').getTime(), '2026-12-16T17:01'],
    [new Date('2026-12-16T16:00:00.001Z').getTime(), '2026-12-16T17:02'],
    [new Date('2026-12-31T22:59:30.000Z').getTime(), '2027-01-01T00:01'],
  ])('at %i the earliest choice is %s', (now, value) => {
    expect(earliestInputValue(now)).toBe(value);
  });
});
