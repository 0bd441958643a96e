import { describe, expect, it } from 'vitest';
import { statusLine } from './statusLine.pure';

describe('statusLine', () => {
  it.each([
    ['custom text and emoji win over the status', { status: 'dnd', custom_status: 'En réunion', custom_status_emoji: '📅', discriminator: '0420' }, '📅 En réunion'],
    ['custom text alone', { status: 'online', custom_status: 'Au calme' }, 'Au calme'],
    ['custom emoji alone', { status: 'online', custom_status_emoji: '🎧' }, '🎧'],
    ['blank custom status falls through to the status', { status: 'idle', custom_status: '  ', custom_status_emoji: '' }, 'Absent'],
    ['each chosen status has its label', { status: 'invisible', discriminator: '0420' }, 'Invisible'],
    ['offline is no chosen status: the discriminator shows', { status: 'offline', discriminator: '0420' }, '#0420'],
    ['no status at all: the discriminator shows', { discriminator: '7' }, '#7'],
    ['nothing to show', { status: 'offline' }, ''],
  ])('%s', (_name, user, expected) => {
    expect(statusLine(user)).toBe(expected);
  });
});
