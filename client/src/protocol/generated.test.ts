import { describe, expect, expectTypeOf, it } from 'vitest';
import catalogue from '@/../../protocol/catalogue.json';
import {
  ALL_PERMISSIONS,
  CLIENT_MESSAGE_FIELDS,
  CLIENT_MESSAGE_TYPES,
  MESSAGE_NAMES,
  PERMISSION_GROUPS,
  PERMISSION_LIST,
  PERMISSIONS,
  SERVER_EVENT_FIELDS,
  SERVER_EVENT_INFO,
  SERVER_EVENT_TYPES,
  type ClientMessage,
  type PermissionName,
  type ServerMessage,
  type ServerMessageOf,
} from './generated';

describe('generated permissions', () => {
  it('holds every flag as a BigInt power of two, past 32 bits', () => {
    expect(PERMISSIONS.VIEW_CHANNEL.value).toBe(262144n);
    expect(PERMISSIONS.CONNECT_VOICE.value).toBe(274877906944n);
    expect(PERMISSIONS.FOLLOW_CHANNELS.value).toBe(2n ** 52n);
    expect(ALL_PERMISSIONS).toBe(BigInt(Number.MAX_SAFE_INTEGER));
    const voice = PERMISSION_LIST.filter((p) => p.group === 'voice').reduce((set, p) => set | p.value, 0n);
    expect(voice).toBe((1n << 49n) - (1n << 38n));
  });

  it('keeps the labels, descriptions and groups, in their shown order', () => {
    expect(PERMISSIONS.MANAGE_THREADS).toMatchObject({ bit: 36, label: 'Gérer les fils', group: 'threads' });
    expect(PERMISSIONS.VIEW_AUDIT_LOG.label).toBe("Voir le journal d'audit");
    expect(PERMISSIONS.STREAM.description).toBe('Partager son écran ou la caméra');
    expect(PERMISSION_GROUPS.map((g) => [g.key, g.label, g.colour])).toEqual([
      ['admin', 'Administration', 'red'],
      ['members', 'Gestion des membres', 'orange'],
      ['channels', 'Salons texte', 'blue'],
      ['threads', 'Fils de discussion', 'purple'],
      ['voice', 'Vocal & Vidéo', 'green'],
      ['forum', 'Forums & Annonces', 'yellow'],
    ]);
    const sizes = PERMISSION_GROUPS.map((g) => PERMISSION_LIST.filter((p) => p.group === g.key).length);
    expect(sizes).toEqual([9, 9, 15, 5, 11, 4]);
  });

  it('matches the catalogue flag by flag', () => {
    expect(PERMISSION_LIST.map((p) => p.bit)).toEqual([...Array(53).keys()]);
    for (const flag of catalogue.permissions) {
      const generated = PERMISSIONS[flag.name as PermissionName];
      expect(generated).toEqual({ ...flag, value: 1n << BigInt(flag.bit) });
    }
  });
});

describe('generated messages', () => {
  it('lists every catalogued message in its direction, with its fields', () => {
    for (const m of catalogue.messages) {
      const toClient = m.direction === 'server_to_client';
      const list: readonly string[] = toClient ? SERVER_EVENT_TYPES : CLIENT_MESSAGE_TYPES;
      expect(list).toContain(m.name);
      const fields = (toClient ? SERVER_EVENT_FIELDS : CLIENT_MESSAGE_FIELDS) as Record<string, readonly { name?: string }[]>;
      expect(fields[m.name]?.map((f) => f.name)).toEqual(m.fields.map((f) => f.name));
      expect(MESSAGE_NAMES[m.name as keyof typeof MESSAGE_NAMES]).toBe(m.name);
    }
    expect(SERVER_EVENT_TYPES.length + CLIENT_MESSAGE_TYPES.length).toBe(catalogue.messages.length);
    expect(SERVER_EVENT_INFO.TYPING_START).toEqual({ audience: 'channel_readers', feature: 'typing', skipsSender: true });
  });

  it('types each message by its `type`', () => {
    const members = (m: ServerMessage): string[] => {
      switch (m.type) {
        case 'VOICE_JOIN_ERROR':
          expectTypeOf(m.reason).toEqualTypeOf<'channel_full' | 'wrong_password'>();
          return [m.reason];
        case 'MESSAGE_CREATE':
          expectTypeOf(m.message.channel_id).toEqualTypeOf<string>();
          // @ts-expect-error the channel is inside the message, not beside it
          return [m.message.channel_id, m.channel_id];
        default:
          return [];
      }
    };
    expectTypeOf<ServerMessageOf<'DM_CALL_ERROR'>['dm_id']>().toEqualTypeOf<string | undefined>();
    expectTypeOf<ServerMessageOf<'PRESENCE_UPDATE'>['custom_status']>().toEqualTypeOf<string | null | undefined>();
    expect(members({ type: 'VOICE_JOIN_ERROR', reason: 'wrong_password' })).toEqual(['wrong_password']);

    const sent: ClientMessage[] = [
      { type: 'VOICE_JOIN', channel_id: '1' },
      // @ts-expect-error VOICE_STATE carries its four booleans
      { type: 'VOICE_STATE', channel_id: '1' },
      // @ts-expect-error a misspelt type is no message
      { type: 'VOICE_JION', channel_id: '1' },
    ];
    expect(sent.map((m) => m.type)).toEqual(['VOICE_JOIN', 'VOICE_STATE', 'VOICE_JION']);
  });
});
