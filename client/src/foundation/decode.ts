// Server records decoded once, where they enter the client: ids become text, absent members
// take their documented defaults, so screens read values instead of guarding each one.
import {
  DEFAULT_VOICE_BITRATE,
  idText,
  type Category,
  type Channel,
  type ChannelType,
  type Role,
  type ServerDetail,
  type ServerInfo,
  type ServerSummary,
} from './records';

type Raw = Record<string, unknown>;

export const asObject = (value: unknown): Raw => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Raw) : {});
export const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
export const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
export const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
export const numberOrNull = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
export const flag = (value: unknown): boolean => value === true;
export const id = (value: unknown): string => idText(value) ?? '';

/** Each element decoded; elements that are not objects are dropped. */
export function list<T>(value: unknown, decode: (raw: Raw) => T): T[] {
  return Array.isArray(value) ? value.filter((v) => v && typeof v === 'object').map((v) => decode(v as Raw)) : [];
}

export function decodeServerSummary(raw: Raw): ServerSummary {
  return { id: id(raw.id), name: text(raw.name), icon: textOrNull(raw.icon), owner_id: idText(raw.owner_id) };
}

export function decodeChannel(raw: Raw): Channel {
  return {
    id: id(raw.id),
    name: text(raw.name),
    type: text(raw.type) as ChannelType,
    position: numberOrNull(raw.position),
    category_id: idText(raw.category_id),
    topic: textOrNull(raw.topic),
    slowmode_delay: count(raw.slowmode_delay),
    is_nsfw: flag(raw.is_nsfw),
    archived: flag(raw.archived),
    hidden: flag(raw.hidden),
    user_limit: count(raw.user_limit),
    voice_password_hash: textOrNull(raw.voice_password_hash),
    bitrate: numberOrNull(raw.bitrate) ?? DEFAULT_VOICE_BITRATE,
    is_auto_create: flag(raw.is_auto_create),
    auto_create_name: text(raw.auto_create_name),
    is_temporary: flag(raw.is_temporary),
    default_sort: text(raw.default_sort, 'latest_activity'),
    require_tag: flag(raw.require_tag),
  };
}

export function decodeCategory(raw: Raw): Category {
  return { id: id(raw.id), name: text(raw.name), position: numberOrNull(raw.position) };
}

function decodeRole(raw: Raw): Role {
  return { ...(raw as Partial<Role>), id: id(raw.id), name: text(raw.name) };
}

export function decodeServerDetail(value: unknown): ServerDetail {
  const raw = asObject(value);
  const info = asObject(raw.server);
  const server: ServerInfo = {
    ...(info as Partial<ServerInfo>),
    id: id(info.id),
    name: text(info.name),
    owner_id: idText(info.owner_id),
    icon: textOrNull(info.icon),
    banner: textOrNull(info.banner),
    description: textOrNull(info.description),
  };
  const member = raw.member && typeof raw.member === 'object' ? { verified_at: textOrNull(asObject(raw.member).verified_at) } : null;
  return {
    server,
    name: typeof info.name === 'string' ? info.name : text(raw.name),
    channels: list(raw.channels, decodeChannel),
    roles: list(raw.roles, decodeRole),
    my_role_ids: Array.isArray(raw.my_role_ids) ? raw.my_role_ids.map(idText).filter((v): v is string => v !== null) : [],
    member,
    boost_level: count(raw.boost_level),
    boost_count: count(raw.boost_count),
    member_count: count(raw.member_count),
  };
}
