// The device's own preferences in local storage (and two per-tab keys in session storage).
// Reads never fail: absent or unreadable values give the default.

/** The part of Storage the register uses; tests hand in a Map-backed one. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  clear(): void;
}

function defaultLocal(): KeyValueStore | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null; // storage disabled by the browser
  }
}

function defaultSession(): KeyValueStore | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

let local: () => KeyValueStore | null = defaultLocal;
let session: () => KeyValueStore | null = defaultSession;

/** Tests swap the storages; passing nothing restores the page's. */
export function setStorages(next?: { local?: KeyValueStore | null; session?: KeyValueStore | null }): void {
  local = next && 'local' in next ? () => next.local ?? null : defaultLocal;
  session = next && 'session' in next ? () => next.session ?? null : defaultSession;
}

export const KEYS = {
  accessToken: 'access_token',
  refreshToken: 'refresh_token',
  theme: 'lw_theme',
  zoom: 'lw_zoom',
  density: 'lw_density',
  sidebarWidth: 'lw_sidebar_width',
  splitRatio: 'lw_split_ratio',
  serverOrder: 'lw_server_order',
  serverFolders: 'lw_server_folders',
  collapsedCats: 'lw_collapsed_cats',
  lastChannelPrefix: 'lw_last_channel:',
  onboardingDone: 'lw_onboarding_done',
  audioInput: 'lw_audio_input',
  audioOutput: 'lw_audio_output',
  videoInput: 'lw_video_input',
  noiseSuppression: 'lw_noise_suppression',
  audioNotifEnabled: 'audio_notif_enabled',
  soundboardVolume: 'lumenwick_soundboard_volume',
  recentEmojis: 'lw_recent_emojis',
  quickReplies: 'lw_quick_replies',
  recentChannels: 'lw_recent_channels',
  searchHistory: 'lw_search_history',
  drafts: 'lw-drafts',
  splitChannel: 'lw_split_channel',
  tabPrefix: 'lw_tab:',
} as const;

export function readRaw(key: string): string | null {
  try {
    return local()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** A plain write: a refusal (quota, private mode) reaches the caller. */
export function writeRaw(key: string, value: string): void {
  const store = local();
  if (!store) throw new Error('Stockage local indisponible');
  store.setItem(key, value);
}

/** A write whose refusal is ignored, for the keys whose writers guard it. */
export function writeQuietly(key: string, value: string): void {
  try {
    local()?.setItem(key, value);
  } catch {
    // Quota or private mode: the preference simply is not kept.
  }
}

export function removeKey(key: string): void {
  try {
    local()?.removeItem(key);
  } catch {
    // Nothing stored, nothing to remove.
  }
}

/** Sign-out in desktop mode, failed refresh, "Cache local": every key goes. */
export function clearLocalStorage(): void {
  try {
    local()?.clear();
  } catch {
    // Storage unavailable: nothing was kept either.
  }
}

export function readJson<T>(key: string, fallback: T, accept: (value: unknown) => T | null): T {
  const raw = readRaw(key);
  if (raw === null) return fallback;
  try {
    return accept(JSON.parse(raw)) ?? fallback;
  } catch {
    return fallback;
  }
}

function clamp(n: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, n));
}

function readNumber(key: string): number | null {
  const raw = readRaw(key);
  if (raw === null || raw.trim() === '') return null;
  const n = Number(raw);
  return Number.isFinite(n) ? n : null;
}

// --- appearance and layout

export const DEFAULT_THEME = 'dark';
export function readTheme(): string {
  return readRaw(KEYS.theme) || DEFAULT_THEME;
}

export const DENSITIES = ['ultra-compact', 'compact', 'normal', 'comfortable'] as const;
export type Density = (typeof DENSITIES)[number];
export function readDensity(): Density {
  const raw = readRaw(KEYS.density);
  return (DENSITIES as readonly string[]).includes(raw ?? '') ? (raw as Density) : 'normal';
}

export const ZOOM_MIN = 70;
export const ZOOM_MAX = 150;
/** Null means no zoom was chosen (100 %). */
export function readZoom(): number | null {
  const n = readNumber(KEYS.zoom);
  if (n === null) return null;
  return clamp(Math.round(n / 10) * 10, ZOOM_MIN, ZOOM_MAX);
}

export const SIDEBAR_MIN = 280;
export const SIDEBAR_MAX = 400;
export const SIDEBAR_DEFAULT = 300;
export function clampSidebarWidth(value: number | null): number {
  if (value === null || !Number.isFinite(value)) return SIDEBAR_DEFAULT;
  return clamp(Math.round(value), SIDEBAR_MIN, SIDEBAR_MAX);
}
export function readSidebarWidth(): number {
  return clampSidebarWidth(readNumber(KEYS.sidebarWidth));
}

export const SPLIT_MIN = 0.25;
export const SPLIT_MAX = 0.75;
export const SPLIT_DEFAULT = 0.5;
export function clampSplitRatio(value: number | null): number {
  if (value === null || !Number.isFinite(value)) return SPLIT_DEFAULT;
  return clamp(value, SPLIT_MIN, SPLIT_MAX);
}
export function readSplitRatio(): number {
  return clampSplitRatio(readNumber(KEYS.splitRatio));
}

// --- navigation memory

const stringArray = (v: unknown): string[] | null => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : null);

export function readServerOrder(): string[] {
  return readJson(KEYS.serverOrder, [], stringArray);
}

export interface ServerFolder {
  name: string;
  color: string;
  serverIds: string[];
}
export function readServerFolders(): Record<string, ServerFolder> {
  return readJson<Record<string, ServerFolder>>(KEYS.serverFolders, {}, (v) => {
    if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
    const out: Record<string, ServerFolder> = {};
    for (const [id, f] of Object.entries(v as Record<string, unknown>)) {
      if (!f || typeof f !== 'object') continue;
      const folder = f as Record<string, unknown>;
      out[id] = {
        name: typeof folder.name === 'string' ? folder.name : '',
        color: typeof folder.color === 'string' ? folder.color : '',
        serverIds: stringArray(folder.serverIds) ?? [],
      };
    }
    return out;
  });
}

export function readCollapsedCategories(): Record<string, boolean> {
  return readJson<Record<string, boolean>>(KEYS.collapsedCats, {}, (v) => {
    if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
    const out: Record<string, boolean> = {};
    for (const [k, b] of Object.entries(v as Record<string, unknown>)) if (typeof b === 'boolean') out[k] = b;
    return out;
  });
}

export function readLastChannel(serverId: string): string | null {
  return readRaw(KEYS.lastChannelPrefix + serverId);
}

export function readOnboardingDone(): boolean {
  return readRaw(KEYS.onboardingDone) === 'true';
}

// --- devices and sounds

export function readDevice(key: typeof KEYS.audioInput | typeof KEYS.audioOutput | typeof KEYS.videoInput): string {
  return readRaw(key) ?? '';
}

/** Anything but "false" leaves noise suppression on. */
export function readNoiseSuppression(): boolean {
  return readRaw(KEYS.noiseSuppression) !== 'false';
}

/** Sounds are on only when the key is absent or exactly "true". */
export function readAudioNotificationsEnabled(): boolean {
  const raw = readRaw(KEYS.audioNotifEnabled);
  return raw === null || raw === 'true';
}

export function readSoundboardVolume(): number {
  const n = readNumber(KEYS.soundboardVolume);
  return n === null ? 80 : clamp(Math.round(n), 0, 100);
}

// --- small histories

export const RECENT_EMOJI_LIMIT = 18;
export function readRecentEmojis(): string[] {
  return readJson(KEYS.recentEmojis, [], stringArray).slice(0, RECENT_EMOJI_LIMIT);
}
/** Moves the emoji to the front without repeating it; the oldest falls out past 18. */
export function pushRecentEmoji(emoji: string): string[] {
  const next = [emoji, ...readRecentEmojis().filter((e) => e !== emoji)].slice(0, RECENT_EMOJI_LIMIT);
  writeQuietly(KEYS.recentEmojis, JSON.stringify(next));
  return next;
}

export interface QuickReply {
  id: string;
  label: string;
  content: string;
}
export const DEFAULT_QUICK_REPLIES: readonly QuickReply[] = [
  { id: 'default-merci', label: 'Merci', content: 'Merci beaucoup ! 🙏' },
  { id: 'default-ok', label: 'OK', content: 'Ok, compris !' },
  { id: 'default-bientot', label: 'Bientôt', content: 'Je reviens vers toi bientôt.' },
];
export function readQuickReplies(): QuickReply[] {
  const stored = readJson<QuickReply[] | null>(KEYS.quickReplies, null, (v) =>
    Array.isArray(v)
      ? v
          .filter((q): q is Record<string, unknown> => !!q && typeof q === 'object')
          .map((q) => ({
            id: String(q.id ?? ''),
            label: typeof q.label === 'string' ? q.label : '',
            content: typeof q.content === 'string' ? q.content : '',
          }))
      : null,
  );
  return stored && stored.length > 0 ? stored : [...DEFAULT_QUICK_REPLIES];
}

export interface RecentChannel {
  id: string;
  name: string;
  serverId: string;
  serverName: string;
}
export const RECENT_CHANNEL_LIMIT = 5;
export function readRecentChannels(): RecentChannel[] {
  return readJson<RecentChannel[]>(KEYS.recentChannels, [], (v) =>
    Array.isArray(v) ? v.filter((c): c is RecentChannel => !!c && typeof c === 'object' && typeof (c as RecentChannel).id === 'string') : null,
  ).slice(0, RECENT_CHANNEL_LIMIT);
}
export function pushRecentChannel(entry: RecentChannel): RecentChannel[] {
  const next = [entry, ...readRecentChannels().filter((c) => c.id !== entry.id)].slice(0, RECENT_CHANNEL_LIMIT);
  writeQuietly(KEYS.recentChannels, JSON.stringify(next));
  return next;
}

export const SEARCH_HISTORY_LIMIT = 5;
export function readSearchHistory(): string[] {
  return readJson(KEYS.searchHistory, [], stringArray)
    .filter((s) => s.trim() !== '')
    .slice(0, SEARCH_HISTORY_LIMIT);
}
export function pushSearchHistory(query: string): string[] {
  if (query.trim() === '') return readSearchHistory();
  const next = [query, ...readSearchHistory().filter((s) => s !== query)].slice(0, SEARCH_HISTORY_LIMIT);
  writeRaw(KEYS.searchHistory, JSON.stringify(next));
  return next;
}
export function removeSearchHistory(query?: string): string[] {
  const next = query === undefined ? [] : readSearchHistory().filter((s) => s !== query);
  writeRaw(KEYS.searchHistory, JSON.stringify(next));
  return next;
}

// --- per-tab keys

export function readSplitChannel(): string | null {
  try {
    return session()?.getItem(KEYS.splitChannel) ?? null;
  } catch {
    return null;
  }
}
export function writeSplitChannel(channelId: string | null): void {
  const store = session();
  if (!store) return;
  if (channelId === null) store.removeItem(KEYS.splitChannel);
  else store.setItem(KEYS.splitChannel, channelId);
}

export type ChannelTab = 'Tâches' | 'Messages';
export function readChannelTab(channelId: string): ChannelTab {
  try {
    return session()?.getItem(KEYS.tabPrefix + channelId) === 'Tâches' ? 'Tâches' : 'Messages';
  } catch {
    return 'Messages';
  }
}
export function writeChannelTab(channelId: string, tab: ChannelTab): void {
  session()?.setItem(KEYS.tabPrefix + channelId, tab);
}
