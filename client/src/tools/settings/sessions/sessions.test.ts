import { describe, expect, it } from 'vitest';
import {
  browserBadge,
  dayOf,
  deviceKind,
  deviceLabel,
  ipsWord,
  othersWord,
  relativeTime,
  sessionFigures,
  sessionsWord,
  splitSessions,
  type SessionRecord,
} from './sessions.pure';

const CHROME_LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
const EDGE_WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0';
const FIREFOX_ANDROID = 'Mozilla/5.0 (Android 14; Mobile; rv:125.0) Gecko/125.0 Firefox/125.0';
const SAFARI_IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';
const SAFARI_MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15';

describe('device names', () => {
  it.each([
    [CHROME_LINUX, CHROME_LINUX, 'computer', 'Chrome'],
    // Tested in order Chrome, Firefox, Safari, Edge: Chromium-based Edge names Chrome first.
    [EDGE_WINDOWS, EDGE_WINDOWS, 'computer', 'Chrome'],
    ['Microsoft Edge 18', 'Microsoft Edge 18', 'computer', 'Edge'],
    [FIREFOX_ANDROID, FIREFOX_ANDROID, 'phone', 'Firefox'],
    [SAFARI_IPHONE, SAFARI_IPHONE, 'phone', 'Safari'],
    [SAFARI_MAC, SAFARI_MAC, 'computer', 'Safari'],
    ['Lumenwick on iOS', 'Lumenwick on iOS', 'phone', null],
    ['ANDROID tablet', 'ANDROID tablet', 'phone', null],
    ['lumenwick-desktop/3.18.0 (linux)', 'lumenwick-desktop/3.18.0 (linux)', 'computer', null],
    ['', 'Appareil inconnu', 'computer', null],
    [null, 'Appareil inconnu', 'computer', null],
    [undefined, 'Appareil inconnu', 'computer', null],
  ])('%j → %j, %s, badge %j', (device, label, kind, badge) => {
    expect(deviceLabel(device)).toBe(label);
    expect(deviceKind(device)).toBe(kind);
    expect(browserBadge(device)).toBe(badge);
  });
});

const session = (id: string, ip: string | null, current?: boolean): SessionRecord => ({ id, ip, device: CHROME_LINUX, current });

describe('session figures', () => {
  it.each([
    [[session('a', '10.0.0.1', true)], { sessions: 1, ips: 1, others: 0 }],
    [[session('a', '10.0.0.1', true), session('b', '10.0.0.1'), session('c', '10.0.0.2')], { sessions: 3, ips: 2, others: 2 }],
    [[session('a', null, true), session('b', '')], { sessions: 2, ips: 0, others: 1 }],
    [[], { sessions: 0, ips: 0, others: 0 }],
  ])('%#', (list, figures) => {
    expect(sessionFigures(list)).toEqual(figures);
  });

  it.each([
    [0, 'Session active', 'IP distincte', 'Autre'],
    [1, 'Session active', 'IP distincte', 'Autre'],
    [2, 'Sessions actives', 'IP distinctes', 'Autres'],
    [17, 'Sessions actives', 'IP distinctes', 'Autres'],
  ])('%i: %j, %j, %j', (n, sessions, ips, others) => {
    expect([sessionsWord(n), ipsWord(n), othersWord(n)]).toEqual([sessions, ips, others]);
  });

  it('takes the session marked current, else the first, and keeps the others in order', () => {
    const [a, b, c] = [session('a', '1'), session('b', '2', true), session('c', '3')];
    expect(splitSessions([a, b, c])).toEqual({ current: b, others: [a, c] });
    expect(splitSessions([a, c])).toEqual({ current: a, others: [c] });
    expect(splitSessions([])).toEqual({ current: null, others: [] });
  });
});

describe('session times', () => {
  const now = new Date('2025-03-10T12:00:00Z');
  it.each([
    ['2025-03-10T11:55:00Z', 'il y a 5 minutes'],
    ['2025-03-10T11:59:50Z', 'il y a moins d’une minute'],
    ['2025-03-08T12:00:00Z', 'il y a 2 jours'],
    [null, ''],
    ['pas une date', ''],
  ])('%j reads %j', (iso, text) => {
    expect(relativeTime(iso, now)).toBe(text);
  });

  it('dates the creation day as dd/MM/yyyy in local time', () => {
    expect(dayOf(new Date(2024, 0, 5, 9, 30).toISOString())).toBe('05/01/2024');
    expect(dayOf(undefined)).toBe('');
  });
});
