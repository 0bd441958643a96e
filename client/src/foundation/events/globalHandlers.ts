import { idText } from '../records';
import type { GatewayMessage } from '../gateway/gatewayStore';
import { asPresence, type Activity, type PresenceStatus } from './presenceStore';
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

type On = (type: string, handler: (m: GatewayMessage) => void) => () => void;

const id = idText;

const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** "14:05" in French, two-digit hours and minutes, local time. */
export function formatClock(iso: unknown): string {
  const d = new Date(typeof iso === 'string' || typeof iso === 'number' ? iso : NaN);
  if (Number.isNaN(d.getTime())) return '--:--';
  return new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' }).format(d);
}

export function applyPresenceEntry(deps: GlobalHandlerDeps, entry: Record<string, unknown>): void {
  const userId = id(entry.user_id);
  if (!userId) return;
  const status = asPresence(entry.status);
  if (status) deps.presence.setStatus(userId, status);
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
export function registerGlobalHandlers(on: On, deps: GlobalHandlerDeps): () => void {
  const { cache } = deps;
  // A server-level event without its server id changes nothing.
  const forServer =
    (fn: (serverId: string, m: GatewayMessage) => void) =>
    (m: GatewayMessage): void => {
      const serverId = id(m.server_id);
      if (serverId) fn(serverId, m);
    };
  const invalidating = (...keys: ((serverId: string) => QueryKeyPrefix)[]) => forServer((serverId) => keys.forEach((k) => cache.invalidate(k(serverId))));

  const leaveServer = (serverId: string, extraRemovals: QueryKeyPrefix[]) => {
    cache.invalidate(qk.servers());
    cache.remove(qk.server(serverId));
    cache.remove(qk.members(serverId));
    extraRemovals.forEach((k) => cache.remove(k));
    deps.navigate('/');
  };

  const table: Record<string, (m: GatewayMessage) => void> = {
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
      const channelId = id(m.channel_id);
      if (channelId) cache.invalidate(qk.channelPermissions(channelId));
    }),
    CATEGORY_CREATE: invalidating(qk.server, qk.categories),
    CATEGORY_DELETE: invalidating(qk.server, qk.categories),
    ROLE_CREATE: invalidating(qk.server),
    ROLE_UPDATE: invalidating(qk.server),
    ROLE_DELETE: invalidating(qk.server),
    MEMBER_ROLE_UPDATE: invalidating(qk.server, qk.members, qk.membersDetailed),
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
      if (id(m.user_id) !== deps.selfId()) cache.invalidate(qk.members(serverId));
    }),
    MEMBER_TIMEOUT_LIFTED: invalidating(qk.members),
    MEMBER_TAG_ASSIGN: invalidating(qk.membersDetailed),
    MEMBER_TAG_REMOVE: invalidating(qk.membersDetailed),
    SERVER_TAG_CREATE: invalidating(qk.tags),
    SERVER_TAG_DELETE: invalidating(qk.tags),
    EMOJI_CREATE: invalidating(qk.customEmojis),
    EMOJI_DELETE: invalidating(qk.customEmojis),
    SERVER_BOOST: (m) => {
      const name = str(m.username) || 'Un membre';
      deps.toast.success(`${name} a boosté le serveur !`, { duration: 5000, icon: 'rocket' });
    },
    USER_UPDATE: (m) => {
      const user = m.user as Record<string, unknown> | undefined;
      const userId = user ? id(user.id) : null;
      if (!user || !userId) return;
      deps.updateUserInMessages({
        id: userId,
        username: str(user.username) ?? '',
        avatar: str(user.avatar),
      });
      cache.invalidate(['members']);
    },
    USER_TIMEOUT: (m) => {
      const reason = str(m.reason);
      const text = `Vous avez été mis en sourdine jusqu'à ${formatClock(m.expires_at)}${reason ? ` — ${reason}` : ''}`;
      deps.toast.error(text, { duration: 8000 });
    },
    USER_TIMEOUT_LIFTED: () => deps.toast.success('Votre timeout a été levé', { duration: 4000 }),
    PRESENCE_INIT: (m) => {
      if (!Array.isArray(m.users)) return;
      for (const entry of m.users) if (entry && typeof entry === 'object') applyPresenceEntry(deps, entry);
    },
    PRESENCE_UPDATE: (m) => {
      applyPresenceEntry(deps, m);
      if (id(m.user_id) === null || id(m.user_id) !== deps.selfId()) return;
      const patch: UserPatch = {};
      if ('custom_status' in m) patch.custom_status = str(m.custom_status);
      if ('custom_status_emoji' in m) patch.custom_status_emoji = str(m.custom_status_emoji);
      if (Object.keys(patch).length) deps.mergeMe(patch);
    },
    TYPING_START: (m) => deps.typing.notice(id(m.channel_id), id(m.user_id), m.username),
    TYPING: (m) => deps.typing.notice(id(m.conversation_id), id(m.user_id), m.username),
  };

  const offs = Object.entries(table).map(([type, handler]) => on(type, handler));
  return () => {
    offs.forEach((off) => off());
    deps.typing.cancelAll();
  };
}
