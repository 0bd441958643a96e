import { describe, expect, it } from 'vitest';
import { decodeChannel, decodeServerDetail, decodeServerSummary, list } from './decode';

describe('server records decoded at the boundary', () => {
  it('fills a bare channel with the documented defaults and turns numeric ids into text', () => {
    expect(decodeChannel({ id: 42, name: 'général', type: 'text', category_id: 7 })).toEqual({
      id: '42',
      name: 'général',
      type: 'text',
      position: null,
      category_id: '7',
      topic: null,
      slowmode_delay: 0,
      is_nsfw: false,
      archived: false,
      hidden: false,
      user_limit: 0,
      voice_password_hash: null,
      bitrate: 64_000,
      is_auto_create: false,
      auto_create_name: '',
      is_temporary: false,
      default_sort: 'latest_activity',
      require_tag: false,
    });
  });

  it.each([
    [
      'members of the wrong type fall back',
      { slowmode_delay: '30', user_limit: null, archived: 'yes', bitrate: 'fast' },
      { slowmode_delay: 0, user_limit: 0, archived: false, bitrate: 64_000 },
    ],
    [
      'values the server sent are kept',
      { slowmode_delay: 5400, user_limit: 12, archived: true, bitrate: 96_000, position: 3 },
      { slowmode_delay: 5400, user_limit: 12, archived: true, bitrate: 96_000, position: 3 },
    ],
    ['an unknown kind passes through', { type: 'hologram' }, { type: 'hologram' }],
  ])('%s', (_case, fields, expected) => {
    expect(decodeChannel({ id: 'c', name: 'c', type: 'text', ...fields })).toMatchObject(expected);
  });

  it('takes the name from the server object, else from the top level', () => {
    expect(decodeServerDetail({ server: { id: 1, name: 'Atelier' }, name: 'ignoré' }).name).toBe('Atelier');
    expect(decodeServerDetail({ server: { id: 1 }, name: 'Haut niveau' }).name).toBe('Haut niveau');
    expect(decodeServerDetail(null).name).toBe('');
  });

  it('gives a detail without members empty lists and zero counts, and drops broken entries', () => {
    const detail = decodeServerDetail({ server: { id: 's1', owner_id: 9 }, channels: [null, 'x', { id: 'c1', name: 'a', type: 'text' }], my_role_ids: [3, null, 'r2'] });
    expect(detail.channels.map((c) => c.id)).toEqual(['c1']);
    expect(detail).toMatchObject({ roles: [], my_role_ids: ['3', 'r2'], member: null, boost_level: 0, boost_count: 0, member_count: 0 });
    expect(detail.server).toMatchObject({ id: 's1', owner_id: '9', icon: null, banner: null, description: null });
  });

  it('reads a list only when it is one', () => {
    expect(list({ 0: { id: 1 } }, decodeServerSummary)).toEqual([]);
    expect(list([{ id: 1, name: 'A', icon: 5 }], decodeServerSummary)).toEqual([{ id: '1', name: 'A', icon: null, owner_id: null }]);
  });
});
