// The channel screen's rules, apart from its components: badges, banners, the send failure,
// the upload form's parts, panel priority, member grouping and the export file.
import type { PresenceStatus } from '@/foundation/records';
import type { Message } from '../timeline/message';

/** "1.5m" for 90 s: hours from 3 600 s, minutes from 60 s, else seconds; at most one decimal. */
export function slowmodeBadge(delaySeconds: number): string {
  const oneDecimal = (v: number) => String(Math.round(v * 10) / 10);
  if (delaySeconds >= 3600) return `${oneDecimal(delaySeconds / 3600)}h`;
  if (delaySeconds >= 60) return `${oneDecimal(delaySeconds / 60)}m`;
  return `${delaySeconds}s`;
}

const positive = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.ceil(v) : null);

/** The wait after a slow-mode refusal: the answer's `retry_after`, else the channel's delay, else 30. */
export function slowmodeWait(answer: unknown, channelDelay: number | null | undefined): number {
  const retry = answer && typeof answer === 'object' ? positive((answer as { retry_after?: unknown }).retry_after) : null;
  return retry ?? positive(channelDelay) ?? 30;
}

/** What a failed send shows: the answer's `error`, else its `message`, else the generic text. */
export function sendFailureText(answer: unknown): string {
  if (answer && typeof answer === 'object') {
    const { error, message } = answer as { error?: unknown; message?: unknown };
    if (typeof error === 'string' && error !== '') return error;
    if (typeof message === 'string' && message !== '') return message;
  }
  return "Échec de l'envoi";
}

export const slowmodeToast = (n: number) => `Mode lent — attendez ${n}s avant d'envoyer`;

export const purgeToast = (deleted: number) => (deleted === 1 ? '1 message supprimé' : `${deleted} messages supprimés`);

/** The status line while others type; null when nobody does. */
export function typingLine(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  if (names.length === 1) return `${names[0]} est en train d'écrire…`;
  if (names.length <= 3) return `${names.join(', ')} écrivent…`;
  return 'Plusieurs personnes écrivent…';
}

export function composerPlaceholder(opts: { timedOut: boolean; countdown: number; channelName: string | null }): string {
  if (opts.timedOut) return 'Vous êtes en sourdine';
  if (opts.countdown > 0) return `Attendez ${opts.countdown}s (mode lent)...`;
  return `Message dans #${opts.channelName ?? '...'}`;
}

export function timeoutLine(end: Date): string {
  const time = end.toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit' });
  return `Vous êtes en sourdine jusqu'à ${time}`;
}

/** Announcements take only what the member may publish; every other channel offers the composer. */
export const composerBlocked = (channelType: string | undefined, canPost: boolean) => channelType === 'announcement' && !canPost;

export const ANNOUNCEMENT_NOTICE = "Seuls les modérateurs peuvent publier dans ce canal d'annonces.";

// --- Window title ---

const PRODUCT = 'Lumenwick';
const unreadPrefix = (title: string) => /^\(\d+\) +/.exec(title)?.[0] ?? '';

export const channelTitle = (current: string, channelName: string, serverName: string) => `${unreadPrefix(current)}#${channelName} — ${serverName} | ${PRODUCT}`;
export const titleAfterChannel = (current: string) => `${unreadPrefix(current)}${PRODUCT}`;

// --- Side panels ---

export interface Panels {
  /** A message whose thread is open. */
  messageThread: string | null;
  /** A thread chosen from the list. */
  chosenThread: string | null;
  threadList: boolean;
  pinned: boolean;
  search: boolean;
  members: boolean;
}

export type PanelName = 'messageThread' | 'chosenThread' | 'threadList' | 'pinned' | 'search' | 'members';

export const closedPanels = (members: boolean): Panels => ({ messageThread: null, chosenThread: null, threadList: false, pinned: false, search: false, members });

/** The one panel shown: threads first, then pins or search, the members only when nothing else is open. */
export function shownPanel(p: Panels): PanelName | null {
  if (p.messageThread) return 'messageThread';
  if (p.chosenThread) return 'chosenThread';
  if (p.threadList) return 'threadList';
  if (p.pinned) return 'pinned';
  if (p.search) return 'search';
  if (p.members) return 'members';
  return null;
}

export type PanelAction = 'threadList' | 'search' | 'pinned' | 'members' | 'close';

/** The header's toggles, each closing the panels it replaces. */
export function togglePanel(p: Panels, action: PanelAction): Panels {
  switch (action) {
    case 'threadList':
      return { ...p, threadList: !p.threadList, pinned: false, search: false, messageThread: null, chosenThread: null };
    case 'search':
      return { ...p, search: !p.search, pinned: false, messageThread: null };
    case 'pinned':
      return { ...p, pinned: !p.pinned, search: false, messageThread: null };
    case 'members':
      return { ...p, members: !p.members };
    case 'close': {
      // Escape or a swipe closes the panel on show, and only it.
      const shown = shownPanel(p);
      if (shown === null) return p;
      if (shown === 'messageThread' || shown === 'chosenThread') return { ...p, [shown]: null };
      return { ...p, [shown]: false };
    }
  }
}

/** A swipe to the right of more than 70 px, with less than 60 px of vertical travel. */
export const isCloseSwipe = (dx: number, dy: number) => dx > 70 && Math.abs(dy) < 60;

// --- Members ---

export interface PanelMember {
  user_id: string;
  username: string;
  nickname: string | null;
  avatar: string | null;
  status: PresenceStatus | null;
  is_owner: boolean;
  activity_type: string | null;
  activity_name: string | null;
  custom_status: string | null;
}

export const memberName = (m: Pick<PanelMember, 'nickname' | 'username'>) => m.nickname || m.username;

const ONLINE = new Set<PresenceStatus>(['online', 'idle', 'dnd']);

export interface MemberRow {
  member: PanelMember;
  status: PresenceStatus;
}

/** Filtered by name (nickname first), split into connected and not, in the server's order. */
export function groupMembers(members: readonly PanelMember[], live: Record<string, PresenceStatus>, filter: string): { online: MemberRow[]; offline: MemberRow[] } {
  const needle = filter.trim().toLowerCase();
  const online: MemberRow[] = [];
  const offline: MemberRow[] = [];
  for (const member of members) {
    if (needle && !memberName(member).toLowerCase().includes(needle)) continue;
    const status = live[member.user_id] ?? member.status ?? 'offline';
    (ONLINE.has(status) ? online : offline).push({ member, status });
  }
  return { online, offline };
}

export const STATUS_LABEL: Record<PresenceStatus, string> = {
  online: 'En ligne',
  idle: 'Absent',
  dnd: 'Ne pas déranger',
  offline: 'Hors ligne',
  invisible: 'Invisible',
};

export const memberLabel = (row: MemberRow) => `${memberName(row.member)} — ${STATUS_LABEL[row.status]}${row.member.is_owner ? ' (propriétaire)' : ''}`;

const ACTIVITY_ICON: Record<string, string> = { playing: '🎮', listening: '🎵', watching: '📺', streaming: '📡' };

/** The line under a member's name: the activity with its icon, else the custom status. */
export function memberActivity(m: Pick<PanelMember, 'activity_type' | 'activity_name' | 'custom_status'>): string | null {
  if (m.activity_name) return `${ACTIVITY_ICON[m.activity_type ?? ''] ?? '🏆'} ${m.activity_name}`;
  return m.custom_status || null;
}

// --- Export ---

const pad = (n: number) => String(n).padStart(2, '0');
const day = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const minute = (d: Date) => `${day(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;

/** The channel's loaded messages as a text file; null when there is nothing to write. */
export function exportFile(channelName: string, messages: readonly Message[], now: Date): { name: string; text: string; count: number } | null {
  if (messages.length === 0) return null;
  const sorted = [...messages].sort((a, b) => Date.parse(a.created_at) - Date.parse(b.created_at));
  const lines = [`# Conversation — #${channelName}`, `# Exporté le ${minute(now)}`, `# ${messages.length} message(s)`, ''];
  for (const m of sorted) {
    const start = `[${minute(new Date(m.created_at))}] ${m.author_username || 'inconnu'}`;
    if (m.content) lines.push(`${start}: ${m.content}`);
    for (const a of m.attachments) lines.push(`${start}: [Pièce jointe: ${a.filename || a.url}]`);
  }
  return { name: `lumenwick-${channelName}-${day(now)}.txt`, text: lines.join('\n'), count: messages.length };
}

/** The short date of a pinned message: day and month without the year, then the time. */
export function shortDate(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${pad(d.getDate())}/${pad(d.getMonth() + 1)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** Two words' first letters, upper case. */
export const initials = (name: string) =>
  name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w[0]!.toUpperCase())
    .join('');
