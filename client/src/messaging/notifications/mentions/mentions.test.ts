import { describe, expect, it } from 'vitest';
import { channelsOf, excerpt, mentionAge, mentionRoute, mentionsLabel } from './mentions.pure';

describe('the age of a mention', () => {
  const NOW = Date.parse('2026-03-10T12:00:00Z');
  const ago = (ms: number) => new Date(NOW - ms).toISOString();
  const S = 1000;
  const MIN = 60 * S;
  const H = 60 * MIN;
  it.each([
    [0, "à l'instant"],
    [59 * S, "à l'instant"],
    [60 * S, 'il y a 1min'],
    [119 * S, 'il y a 1min'],
    [59 * MIN + 59 * S, 'il y a 59min'],
    [H, 'il y a 1h'],
    [23 * H + 59 * MIN, 'il y a 23h'],
    [24 * H, 'il y a 1j'],
    [47 * H, 'il y a 1j'],
    [10 * 24 * H, 'il y a 10j'],
    // A server clock a little ahead must not read as the future.
    [-5 * MIN, "à l'instant"],
  ])('%i ms ago reads %s', (ms, text) => {
    expect(mentionAge(ago(ms), NOW)).toBe(text);
  });

  it('says nothing for a missing or unreadable time', () => {
    expect(mentionAge(undefined, NOW)).toBe('');
    expect(mentionAge('hier', NOW)).toBe('');
  });
});

describe("the bell's label", () => {
  it.each([
    [0, 'Mentions — 0 non lue'],
    [1, 'Mentions — 1 non lue'],
    [2, 'Mentions — 2 non lues'],
    [150, 'Mentions — 150 non lues'],
  ])('%i mentions', (n, label) => expect(mentionsLabel(n)).toBe(label));
});

describe('the excerpt', () => {
  it.each([
    ['', ''],
    ['a'.repeat(80), 'a'.repeat(80)],
    ['a'.repeat(81), `${'a'.repeat(80)}…`],
    // 79 letters then an emoji of two UTF-16 units: 80 characters, not cut.
    [`${'a'.repeat(79)}🎉`, `${'a'.repeat(79)}🎉`],
    [`${'a'.repeat(79)}🎉b`, `${'a'.repeat(79)}🎉…`],
  ])('%j', (text, shown) => expect(excerpt(text)).toBe(shown));
});

describe('what the list leads to', () => {
  it('opens the channel at the message', () => {
    expect(mentionRoute({ server_id: '7', channel_id: '12', message_id: '99' })).toBe('/servers/7/channels/12?highlight=99');
  });

  it('names each channel once, in the order of the list', () => {
    const entries = [
      { channel_id: 'c2', server_id: 's1' },
      { channel_id: 'c1', server_id: 's1' },
      { channel_id: 'c2', server_id: 's1' },
      { channel_id: 'c3', server_id: 's2' },
    ];
    expect(channelsOf(entries)).toEqual([
      { channelId: 'c2', serverId: 's1' },
      { channelId: 'c1', serverId: 's1' },
      { channelId: 'c3', serverId: 's2' },
    ]);
  });
});
