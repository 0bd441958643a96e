import type { GatewayOn } from '../gateway/gatewayStore';
import type { ServerEventType, ServerMessageOf } from '@/protocol/generated';
import type { Activity, PresenceStatus } from './presenceStore';
import { qk } from '../query/keys';
import type { TypingRule } from './typingRule';

export type QueryKeyPrefix = readonly unknown[];

export interface CachePort {
  invalidate(prefix: QueryKeyPrefix): void;
  remove(prefix: QueryKeyPrefix): void;
}

export interface ToastPort {
  success(text: string, options: { duration: number; icon?: 'rocket' }): void;
  error(text: string, options: { duration: number }): void;
}

export interface UserPatch {
  custom_status?: string | null;
  custom_status_emoji?: string | null;
}

export interface GlobalHandlerDeps {
  cache: CachePort;
  toast: ToastPort;
  navigate(path: string): void;
  presence: {
    setStatus(userId: string, status: PresenceStatus): void;
    setActivity(userId: string, activity: Activity): void;
  };
  selfId(): string | null;
  mergeMe(patch: UserPatch): void;
  updateUserInMessages(user: { id: string; username: string; avatar: string | null }): void;
  typing: TypingRule;
}

// The activity members are free-form in the protocol: only texts are kept.
const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** "14:05" in French, two-digit hours and minutes, local time. */
export function formatClock(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '--:--';
  return new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' }).format(d);
}

type PresenceEntry = ServerMessageOf<'PRESENCE_INIT'>['users'][number];

export function applyPresenceEntry(deps: GlobalHandlerDeps, entry: PresenceEntry): void {
  const userId = entry.user_id;
  if (!userId) return;
  if (entry.status) deps.presence.setStatus(userId, entry.status);
  deps.presence.setActivity(userId, {
    activity_type: str(entry.activity_type),
    activity_name: str(entry.activity_name),
    activity_detail: str(entry.activity_detail),
  });
}

/**
 * The handlers that keep server-level cached data current for as long as a user is signed in.
 * Returns the operation that removes them all.
 */
export function registerGlobalHandlers(on: GatewayOn, deps: GlobalHandlerDeps): () => void {
  const { cache } = deps;
  // An empty server id names no server: such an event changes nothing.
  const forServer =
    <M extends { server_id: string }>(fn: (serverId: string, m: M) => void) =>
    (m: M): void => {
      if (m.server_id) fn(m.server_id, m);
    };
  const invalidating = (...keys: ((serverId: string) => QueryKeyPrefix)[]) => forServer((serverId) => keys.forEach((k) => cache.invalidate(k(serverId))));

  const leaveServer = (serverId: string, extraRemovals: QueryKeyPrefix[]) => {
    cache.invalidate(qk.servers());
    cache.remove(qk.server(serverId));
    cache.remove(qk.members(serverId));
    extraRemovals.forEach((k) => cache.remove(k));
    deps.navigate('/');
  };

  const table: { [K in ServerEventType]?: (m: ServerMessageOf<K>) => void } = {
    SERVER_UPDATE: invalidating(qk.server, qk.servers),
    SERVER_DELETE: forServer((serverId) => {
      cache.invalidate(qk.servers());
      cache.remove(qk.server(serverId));
      deps.navigate('/');
    }),
    CHANNEL_CREATE: invalidating(qk.server),
    CHANNEL_UPDATE: invalidating(qk.server),
    CHANNEL_DELETE: invalidating(qk.server),
    CHANNELS_REORDER: invalidating(qk.server),
    CHANNEL_ARCHIVE_UPDATE: invalidating(qk.server),
    CHANNEL_PERMISSION_UPDATE: forServer((serverId, m) => {
      cache.invalidate(qk.server(serverId));
      if (m.channel_id) cache.invalidate(qk.channelPermissions(m.channel_id));
    }),
    CATEGORY_CREATE: invalidating(qk.server, qk.categories),
    CATEGORY_DELETE: invalidating(qk.server, qk.categories),
    // The roles list too, or another administrator's open role editor stays stale.
    ROLE_CREATE: invalidating(qk.server, qk.roles),
    ROLE_UPDATE: invalidating(qk.server, qk.roles),
    ROLE_DELETE: invalidating(qk.server, qk.roles),
    MEMBER_ROLE_UPDATE: invalidating(qk.server, qk.roles, qk.members, qk.membersDetailed),
    MEMBER_JOIN: invalidating(qk.members, qk.server),
    MEMBER_LEAVE: invalidating(qk.members, qk.server),
    MEMBER_REMOVE: invalidating(qk.members, qk.server),
    MEMBER_UNBAN: invalidating(qk.bans, qk.members),
    MEMBER_KICKED: forServer((serverId) => {
      deps.toast.error('Vous avez été expulsé du serveur', { duration: 6000 });
      leaveServer(serverId, []);
    }),
    MEMBER_BANNED: forServer((serverId) => {
      deps.toast.error('Vous avez été banni du serveur', { duration: 6000 });
      leaveServer(serverId, [qk.bans(serverId)]);
    }),
    MEMBER_TIMEOUT: forServer((serverId, m) => {
      if (m.user_id !== deps.selfId()) cache.invalidate(qk.members(serverId));
    }),
    MEMBER_TIMEOUT_LIFTED: invalidating(qk.members),
    MEMBER_TAG_ASSIGN: invalidating(qk.membersDetailed),
    MEMBER_TAG_REMOVE: invalidating(qk.membersDetailed),
    SERVER_TAG_CREATE: invalidating(qk.tags),
    SERVER_TAG_DELETE: invalidating(qk.tags),
    EMOJI_CREATE: invalidating(qk.customEmojis),
    EMOJI_DELETE: invalidating(qk.customEmojis),
    SERVER_BOOST: (m) => {
      const name = m.username || 'Un membre';
      deps.toast.success(`${name} a boosté le serveur !`, { duration: 5000, icon: 'rocket' });
    },
    USER_UPDATE: ({ user }) => {
      if (!user.id) return;
      deps.updateUserInMessages({ id: user.id, username: user.username, avatar: user.avatar ?? null });
      cache.invalidate(['members']);
    },
    USER_TIMEOUT: (m) => {
      const reason = m.reason;
      const text = `Vous avez été mis en sourdine jusqu'à ${formatClock(m.expires_at)}${reason ? ` — ${reason}` : ''}`;
      deps.toast.error(text, { duration: 8000 });
    },
    USER_TIMEOUT_LIFTED: () => deps.toast.success('Votre timeout a été levé', { duration: 4000 }),
    PRESENCE_INIT: (m) => {
      for (const entry of m.users) applyPresenceEntry(deps, entry);
    },
    PRESENCE_UPDATE: (m) => {
      applyPresenceEntry(deps, m);
      if (!m.user_id || m.user_id !== deps.selfId()) return;
      const patch: UserPatch = {};
      if (m.custom_status !== undefined) patch.custom_status = m.custom_status;
      if (m.custom_status_emoji !== undefined) patch.custom_status_emoji = m.custom_status_emoji;
      if (Object.keys(patch).length) deps.mergeMe(patch);
    },
    TYPING_START: (m) => deps.typing.notice(m.channel_id, m.user_id, m.username),
    TYPING: (m) => deps.typing.notice(m.conversation_id, m.user_id, m.username),
  };

  const offs = (Object.keys(table) as ServerEventType[]).map((type) => on(type, table[type] as (m: ServerMessageOf<typeof type>) => void));
  return () => {
    offs.forEach((off) => off());
    deps.typing.cancelAll();
  };
}
