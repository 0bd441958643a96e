import type { SavedEntry } from './api';
import { cutText, emptyText, groupOf, messagePath, savedGroups, savedKind, screenTitle, sizeText, titleAfterScreen } from './saved.pure';

const local = (y: number, mo: number, d: number, h = 12) => new Date(y, mo - 1, d, h);

function entry(id: string, savedAt: Date, fields: Partial<SavedEntry> = {}): SavedEntry {
  return {
    id,
    message_id: `m${id}`,
    channel_id: 'c1',
    server_id: 's1',
    server_name: 'Atelier',
    channel_name: 'général',
    author_username: 'lea',
    author_avatar: null,
    content: 'bonjour',
    attachments: [],
    created_at: savedAt.toISOString(),
    saved_at: savedAt.toISOString(),
    ...fields,
  };
}

const file = (filename: string, content_type: string) => ({ url: `/uploads/${filename}`, filename, content_type, size: 10 });

describe('the kind of a saved message', () => {
  it.each<[string, Partial<SavedEntry>, string]>([
    ['a PNG and a link in the text is an image', { content: 'voir https://ex.fr', attachments: [file('a.png', 'application/octet-stream')] }, 'image'],
    ['an image content type whatever the name', { attachments: [file('photo', 'image/heic')] }, 'image'],
    ['an image name in capitals', { attachments: [file('SCAN.JPEG', '')] }, 'image'],
    ['an avif name', { attachments: [file('x.avif', '')] }, 'image'],
    ['an image among files', { attachments: [file('a.pdf', 'application/pdf'), file('b.webp', '')] }, 'image'],
    ['a PDF and a link is a file', { content: 'http://ex.fr', attachments: [file('a.pdf', 'application/pdf')] }, 'file'],
    ['a name merely containing .png is a file', { attachments: [file('a.png.zip', 'application/zip')] }, 'file'],
    ['a link', { content: 'lis https://ex.fr/doc' }, 'link'],
    ['"https://" followed by a space is not a link', { content: 'https:// rien' }, 'text'],
    ['plain text', { content: 'bonjour' }, 'text'],
  ])('%s', (_n, fields, kind) => {
    expect(savedKind(entry('1', new Date(), fields))).toBe(kind);
  });
});

describe('the periods of the saved list', () => {
  // Wednesday 16 December 2026; its week starts on Monday the 14th.
  const now = local(2026, 12, 16, 15);

  it.each<[string, Date, string]>([
    ['earlier today', local(2026, 12, 16, 0), "Aujourd'hui"],
    ['Monday of the same week', local(2026, 12, 14, 0), 'Cette semaine'],
    ['the Sunday before, same month', local(2026, 12, 13, 23), 'Ce mois'],
    ['the first of the month', local(2026, 12, 1), 'Ce mois'],
    ['the last day of the month before', local(2026, 11, 30), 'Plus ancien'],
    ['same day and month a year before', local(2025, 12, 16), 'Plus ancien'],
  ])('%s', (_n, savedAt, group) => {
    expect(groupOf(savedAt, now)).toBe(group);
  });

  it('a week across two months is still this week', () => {
    // Tuesday 1 December 2026: Monday 30 November is in its week.
    expect(groupOf(local(2026, 11, 30), local(2026, 12, 1))).toBe('Cette semaine');
  });

  const list = [
    entry('old', local(2026, 10, 2)),
    entry('today1', local(2026, 12, 16, 9)),
    entry('week', local(2026, 12, 15)),
    entry('today2', local(2026, 12, 16, 14)),
    entry('month', local(2026, 12, 3)),
    entry('img', local(2026, 12, 16, 10), { attachments: [file('a.png', 'image/png')] }),
  ];
  const shape = (groups: ReturnType<typeof savedGroups>) => groups.map((g) => [g.name, g.entries.map((e) => e.id)]);

  it('newest first by default, periods in their fixed order', () => {
    expect(shape(savedGroups(list, 'all', 'newest', now))).toEqual([
      ["Aujourd'hui", ['today2', 'img', 'today1']],
      ['Cette semaine', ['week']],
      ['Ce mois', ['month']],
      ['Plus ancien', ['old']],
    ]);
  });

  it('"Plus ancien" keeps the period order, oldest first inside each', () => {
    expect(shape(savedGroups(list, 'all', 'oldest', now))).toEqual([
      ["Aujourd'hui", ['today1', 'img', 'today2']],
      ['Cette semaine', ['week']],
      ['Ce mois', ['month']],
      ['Plus ancien', ['old']],
    ]);
  });

  it('a filter leaves empty periods out', () => {
    expect(shape(savedGroups(list, 'image', 'newest', now))).toEqual([["Aujourd'hui", ['img']]]);
    expect(savedGroups(list, 'link', 'newest', now)).toEqual([]);
  });

  it('does not reorder the list it was given', () => {
    const before = list.map((e) => e.id);
    savedGroups(list, 'all', 'oldest', now);
    expect(list.map((e) => e.id)).toEqual(before);
  });
});

describe('card pieces', () => {
  it('a 250-character text is cut to 200 and "…"; 200 characters are not cut', () => {
    const long = 'é'.repeat(120) + 'x'.repeat(130);
    expect(cutText(long)).toBe('é'.repeat(120) + 'x'.repeat(80) + '…');
    expect(cutText('a'.repeat(200))).toBeNull();
  });

  it('counts an emoji as one character', () => {
    const text = '🚀'.repeat(201);
    expect(cutText(text)).toBe('🚀'.repeat(200) + '…');
  });

  it.each([
    [0, '0 o'],
    [1023, '1023 o'],
    [1024, '1.0 Ko'],
    [1536, '1.5 Ko'],
    [1_048_575, '1024.0 Ko'],
    [1_048_576, '1.0 Mo'],
    [5_347_737, '5.1 Mo'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it('goes to the message in its server channel, or in its conversation', () => {
    expect(messagePath({ server_id: 's1', channel_id: 'c2', message_id: 'm3' })).toBe('/servers/s1/channels/c2?highlight=m3');
    expect(messagePath({ server_id: null, channel_id: 'd9', message_id: 'm3' })).toBe('/dms/d9?highlight=m3');
  });

  it.each([
    ['all', 'Aucun message sauvegardé', "Survole un message et clique sur l'icône Bookmark pour le sauvegarder."],
    ['link', 'Aucun message de type "link"', null],
    ['file', 'Aucun message de type "file"', null],
  ] as const)('empty with "%s"', (filter, title, hint) => {
    expect(emptyText(filter)).toEqual({ title, hint });
  });

  it('the window title keeps the unread count in front', () => {
    expect(screenTitle('(3) #général — Atelier | Lumenwick', 'Messages sauvegardés')).toBe('(3) Messages sauvegardés | Lumenwick');
    expect(screenTitle('Lumenwick', 'Activité récente')).toBe('Activité récente | Lumenwick');
    expect(titleAfterScreen('(12) Activité récente | Lumenwick')).toBe('(12) Lumenwick');
  });
});
