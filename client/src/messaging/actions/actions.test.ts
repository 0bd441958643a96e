import { makeChannel } from '@/foundation/testing/builders';
import { activityVerb, cardPosition, forwardTargets, knownStatus, memberSince, nameHue, reminderPresets, reminderRefusal, PAST_REMINDER } from './actions.pure';
import { registerReminderToast } from './events';
import type { GatewayOn } from '@/foundation/gateway';

const at = (y: number, mo: number, d: number, h: number, mi = 0) => new Date(y, mo - 1, d, h, mi, 0, 0);

describe('reminder presets', () => {
  it('are computed from the moment given, in local time', () => {
    const now = at(2026, 12, 31, 10, 15);
    expect(reminderPresets(now).map((p) => [p.label, p.at.getTime()])).toEqual([
      ['Dans 20 min', at(2026, 12, 31, 10, 35).getTime()],
      ['Dans 1 heure', at(2026, 12, 31, 11, 15).getTime()],
      ['Ce soir (18h)', at(2026, 12, 31, 18).getTime()],
      // The next day crosses into the new year.
      ['Demain matin (9h)', at(2027, 1, 1, 9).getTime()],
    ]);
  });

  it('"Ce soir (18h)" chosen at 19:00 is refused, the others are not', () => {
    const now = at(2026, 6, 2, 19);
    const refusals = Object.fromEntries(reminderPresets(now).map((p) => [p.label, reminderRefusal(p.at, now)]));
    expect(refusals).toEqual({ 'Dans 20 min': null, 'Dans 1 heure': null, 'Ce soir (18h)': PAST_REMINDER, 'Demain matin (9h)': null });
    expect(PAST_REMINDER).toBe('La date doit être dans le futur');
  });

  it.each([
    ['now itself', 0, PAST_REMINDER],
    ['one millisecond later', 1, null],
    ['one minute earlier', -60_000, PAST_REMINDER],
  ])('a custom time %s', (_n, offset, expected) => {
    const now = at(2026, 6, 2, 12);
    expect(reminderRefusal(new Date(now.getTime() + offset), now)).toBe(expected);
  });

  it('refuses a time the field could not read', () => {
    expect(reminderRefusal(new Date(''), new Date())).toBe(PAST_REMINDER);
  });
});

describe('forward targets', () => {
  const servers = [
    {
      id: 's1',
      name: 'Atelier',
      channels: [
        makeChannel({ id: 'c1', name: 'général', type: 'text' }),
        makeChannel({ id: 'c2', name: 'Vocal', type: 'voice' }),
        makeChannel({ id: 'c3', name: 'annonces', type: 'announcement' }),
        makeChannel({ id: 'c4', name: 'Projets', type: 'text' }),
      ],
    },
    { id: 's2', name: 'Jeux', channels: [makeChannel({ id: 'c5', name: 'atelier-jeux', type: 'text' }), makeChannel({ id: 'c6', name: 'forum', type: 'forum' })] },
  ];
  const shape = (search: string) => forwardTargets(servers, search).map((t) => [t.server.id, t.channels.map((c) => c.id)]);

  it.each<[string, string, [string, string[]][]]>([
    [
      'no search: every server, text channels only',
      '',
      [
        ['s1', ['c1', 'c4']],
        ['s2', ['c5']],
      ],
    ],
    [
      'blank search is no search',
      '   ',
      [
        ['s1', ['c1', 'c4']],
        ['s2', ['c5']],
      ],
    ],
    ['a channel name, any case: only matching channels', 'PROJ', [['s1', ['c4']]]],
    ["a server's name keeps all its text channels", 'jeux', [['s2', ['c5']]]],
    [
      'server name and a channel elsewhere',
      'atelier',
      [
        ['s1', ['c1', 'c4']],
        ['s2', ['c5']],
      ],
    ],
    ['a voice channel never matches', 'vocal', []],
    ['nothing matches', 'zzz', []],
  ])('%s', (_n, search, expected) => {
    expect(shape(search)).toEqual(expected);
  });
});

describe('profile pieces', () => {
  // The hash done with exact integers, wrapping the product only, to check the page's arithmetic.
  const reference = (name: string) => {
    let hash = 0n;
    for (let i = 0; i < name.length; i++) hash = BigInt(name.charCodeAt(i)) + BigInt.asIntN(32, hash * 32n) - hash;
    return Number((hash < 0n ? -hash : hash) % 360n);
  };

  it.each([
    ['', 0],
    ['a', 97],
    // 98 + 97·32 − 97
    ['ab', 3105 % 360],
  ])('the hue of "%s" is %i', (name, hue) => {
    expect(nameHue(name)).toBe(hue);
  });

  it.each(['Élodie', 'un_nom_assez_long_pour_déborder_32_bits', '🚀fusée', 'ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ'])(
    'the hue of "%s" wraps like 32-bit arithmetic',
    (name) => {
      expect(nameHue(name)).toBe(reference(name));
    },
  );

  it.each([
    ['playing', '🎮', 'Joue à'],
    ['listening', '🎵', 'Écoute'],
    ['watching', '📺', 'Regarde'],
    ['streaming', '📡', 'Stream'],
    ['competing', '🏆', 'En compétition sur'],
    ['coding', '🎯', 'coding'],
  ])('activity %s', (type, icon, verb) => {
    expect(activityVerb(type)).toEqual({ icon, verb });
  });

  it.each([
    ['online', 'online'],
    ['dnd', 'dnd'],
    ['away', 'offline'],
    [null, 'offline'],
    ['toString', 'offline'],
  ])('status %s reads as %s', (status, expected) => {
    expect(knownStatus(status)).toBe(expected);
  });

  it('"Membre depuis" is the French month and year, nothing for an unreadable date', () => {
    expect(memberSince('2025-02-14T10:00:00Z')).toBe('février 2025');
    expect(memberSince('plus tard')).toBeNull();
    expect(memberSince(null)).toBeNull();
  });

  it.each([
    [
      { x: 100, y: 100 },
      { left: 100, top: 100 },
    ],
    [
      { x: 2, y: -5 },
      { left: 8, top: 8 },
    ],
    [
      { x: 990, y: 790 },
      { left: 1000 - 280, top: 800 - 300 },
    ],
  ])('the card at %o stands at %o in a 1000×800 window', (anchor, expected) => {
    expect(cardPosition(anchor, { width: 1000, height: 800 })).toEqual(expected);
  });
});

describe('the reminder toast', () => {
  it('shows the content, or "Rappel !" without one, and stops when removed', () => {
    const handlers = new Map<string, (m: unknown) => void>();
    const on = ((type: string, handler: (m: unknown) => void) => {
      handlers.set(type, handler);
      return () => handlers.delete(type);
    }) as unknown as GatewayOn;
    const shown: string[] = [];
    const off = registerReminderToast(on, (text) => shown.push(text));
    handlers.get('REMINDER')!({ type: 'REMINDER', content: 'Appeler Léa' });
    handlers.get('REMINDER')!({ type: 'REMINDER' });
    handlers.get('REMINDER')!({ type: 'REMINDER', content: '' });
    expect(shown).toEqual(['Appeler Léa', 'Rappel !', 'Rappel !']);
    off();
    expect(handlers.has('REMINDER')).toBe(false);
  });
});
