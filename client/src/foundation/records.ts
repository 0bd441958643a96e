// Records the server sends. Every member may be absent unless noted; members not listed are ignored.

export type PresenceStatus = 'online' | 'idle' | 'dnd' | 'invisible' | 'offline';

export interface User {
  id: string;
  username: string;
  discriminator?: string;
  avatar?: string | null;
  banner?: string | null;
  status?: PresenceStatus;
  custom_status?: string | null;
  custom_status_emoji?: string | null;
  bio?: string | null;
  focus_mode?: boolean;
  email?: string;
  email_verified?: boolean;
  totp_enabled?: boolean;
}

export interface ServerSummary {
  id: string;
  name: string;
  icon: string | null;
  owner_id: string | null;
}

export type ChannelType = 'text' | 'announcement' | 'forum' | 'voice' | 'video' | 'stage';

/** A channel as decoded at the API boundary: every member the client reads has its value. */
export interface Channel {
  id: string;
  name: string;
  /** Unknown kinds pass through as they came: the sidebar lists them as plain rows. */
  type: ChannelType;
  position: number | null;
  category_id: string | null;
  topic: string | null;
  /** Seconds, 0 = off. */
  slowmode_delay: number;
  is_nsfw: boolean;
  archived: boolean;
  hidden: boolean;
  /** 0 = unlimited. */
  user_limit: number;
  voice_password_hash: string | null;
  bitrate: number;
  is_auto_create: boolean;
  auto_create_name: string;
  is_temporary: boolean;
  default_sort: string;
  require_tag: boolean;
}

export const DEFAULT_VOICE_BITRATE = 64_000;

export function isTextLike(type: ChannelType | undefined): boolean {
  return type === 'text' || type === 'announcement' || type === 'forum';
}

export function isVoiceLike(type: ChannelType | undefined): boolean {
  return type === 'voice' || type === 'video' || type === 'stage';
}

export interface Category {
  id: string;
  name: string;
  position: number | null;
}

export interface Role {
  id: string;
  name: string;
  color?: number;
  permissions?: number;
  position?: number;
  hoisted?: boolean;
  mentionable?: boolean;
  is_everyone?: boolean;
}

export interface ServerInfo {
  id: string;
  name: string;
  owner_id: string | null;
  icon: string | null;
  banner: string | null;
  description: string | null;
  is_public?: boolean;
  welcome_message?: string | null;
  system_channel_id?: string | null;
  afk_channel_id?: string | null;
  rules_channel_id?: string | null;
  vanity_url?: string | null;
  content_filter?: string | null;
  server_category?: string | null;
  verification_enabled?: boolean;
  verification_rules?: string | null;
}

export interface ServerDetail {
  server: ServerInfo;
  /** `server.name`, or the top-level `name` some answers carry instead. */
  name: string;
  channels: Channel[];
  roles: Role[];
  my_role_ids: string[];
  member: { verified_at: string | null } | null;
  boost_level: number;
  boost_count: number;
  member_count: number;
}

export interface Member {
  user_id: string;
  username: string;
  nickname?: string | null;
  avatar?: string | null;
  status?: PresenceStatus;
  is_owner?: boolean;
  tags?: unknown[];
}

export function memberDisplayName(member: Pick<Member, 'username' | 'nickname'>): string {
  return member.nickname ? member.nickname : member.username;
}

export interface Activity {
  activity_type?: string;
  activity_name?: string;
  activity_detail?: string;
}

export const STATUS_LABELS: Record<PresenceStatus, string> = {
  online: 'En ligne',
  idle: 'Absent',
  dnd: 'Ne pas déranger',
  invisible: 'Invisible',
  offline: 'Hors ligne',
};

export const STATUS_COLORS: Record<PresenceStatus, string> = {
  online: '#23a55a',
  idle: '#f0b232',
  dnd: '#f23f43',
  invisible: '#80848e',
  offline: '#80848e',
};

export function isConnectedStatus(status: PresenceStatus): boolean {
  return status === 'online' || status === 'idle' || status === 'dnd';
}

/** The live status: the presence store's entry, else the record's own, else offline. */
export function liveStatus(fromStore: PresenceStatus | undefined, fromRecord: PresenceStatus | undefined): PresenceStatus {
  return fromStore ?? fromRecord ?? 'offline';
}

/** An identifier read from an event or answer: non-empty text, or a number as text; else null. */
export function idText(value: unknown): string | null {
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/** Identifiers sometimes arrive as numbers; compare them as text. */
export function idOf(value: string | number | null | undefined): string {
  return value === null || value === undefined ? '' : String(value);
}
