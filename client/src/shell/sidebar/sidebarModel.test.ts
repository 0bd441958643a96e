import { describe, expect, it } from 'vitest';
import { buildSections, reorderWithinSection, sectionRows, serverBadge, slowModeBadge } from './sidebarModel.pure';

const ch = (id: string, type: string, extra: Record<string, unknown> = {}) => ({ id, name: id, type, ...extra });

describe('sidebar sections', () => {
  it('without categories: "Texte" then "Vocal & Vidéo", archived and hidden left out', () => {
    const sections = buildSections(
      [
        ch('général', 'text'),
        ch('vocal', 'voice'),
        ch('annonces', 'announcement'),
        ch('old', 'text', { archived: true }),
        ch('secret', 'forum', { hidden: true }),
        ch('scène', 'stage'),
      ],
      [],
    );
    expect(sections.map((s) => [s.key, s.label, s.channels.map((c) => c.id)])).toEqual([
      ['texte', 'Texte', ['général', 'annonces']],
      ['vocal', 'Vocal & Vidéo', ['vocal', 'scène']],
    ]);
  });

  it('with categories: their order, empty ones hidden, the rest last under "Sans catégorie"', () => {
    const sections = buildSections(
      [ch('a', 'text', { category_id: 'c2' }), ch('b', 'text', { category_id: null }), ch('c', 'voice', { category_id: 'c1' }), ch('d', 'text', { category_id: 'gone' })],
      [
        { id: 'c1', name: 'Vocal' },
        { id: 'c3', name: 'Vide' },
        { id: 'c2', name: 'Texte' },
      ],
    );
    expect(sections.map((s) => [s.key, s.channels.map((c) => c.id)])).toEqual([
      ['c1', ['c']],
      ['c2', ['a']],
      ['__uncategorized__', ['b', 'd']],
    ]);
    expect(sections[2]!.categoryId).toBeNull();
  });

  const section = buildSections([ch('général', 'text'), ch('jeux', 'text'), ch('Général-2', 'text')], [])[0]!;
  it.each([
    [false, '', [], ['général', 'jeux', 'Général-2']],
    [true, '', ['jeux'], ['jeux']],
    [true, 'gén', [], ['général', 'Général-2']],
    [false, '  GÉN ', [], ['général', 'Général-2']],
    [false, 'zzz', [], []],
  ] as const)('collapsed %s, filter %j, unread %j', (collapsed, filter, unread, expected) => {
    expect(sectionRows(section, collapsed, filter, (c) => (unread as readonly string[]).includes(c.id)).map((c) => c.id)).toEqual(expected);
  });
});

describe('labels', () => {
  it.each([
    [5400, '1.5h'],
    [3600, '1h'],
    [90, '1.5m'],
    [60, '1m'],
    [5, '5s'],
  ])('slow mode %i s → %s', (s, text) => expect(slowModeBadge(s)).toBe(text));

  it.each([
    ['mon serveur de jeux', 'MS'],
    ['lumenwick', 'L'],
    ['  éclair   rouge ', 'ÉR'],
  ])('badge of %j is %s', (name, text) => expect(serverBadge(name)).toBe(text));

  it('reorders within a section by the target index', () => {
    expect(reorderWithinSection(['a', 'b', 'c', 'd'], 'a', 'c')).toEqual(['b', 'c', 'a', 'd']);
    expect(reorderWithinSection(['a', 'b', 'c', 'd'], 'd', 'b')).toEqual(['a', 'd', 'b', 'c']);
    expect(reorderWithinSection(['a', 'b'], 'a', 'a')).toBeNull();
  });
});
