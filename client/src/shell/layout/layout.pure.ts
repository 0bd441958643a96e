// Geometry and gesture rules of the signed-in layout, kept apart from the components.

export const SIDEBAR_MIN_PX = 280;
export const SIDEBAR_MAX_PX = 400;
export const SIDEBAR_DEFAULT_PX = 300;
const SIDEBAR_SNAPS = [280, 320];
const SNAP_DISTANCE_PX = 15;

export const SPLIT_MIN = 0.25;
export const SPLIT_MAX = 0.75;
export const SPLIT_DEFAULT = 0.5;

export const RAIL_WIDTH_PX = 72;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** While dragging: the start width plus the pointer's travel, within bounds. */
export function dragSidebarWidth(startWidth: number, travel: number): number {
  return clamp(Math.round(startWidth + travel), SIDEBAR_MIN_PX, SIDEBAR_MAX_PX);
}

/** On release: a width within 15 px of 280 or 320 snaps to it (the nearer one wins). */
export function snapSidebarWidth(width: number): number {
  const w = clamp(width, SIDEBAR_MIN_PX, SIDEBAR_MAX_PX);
  let best = w;
  let bestDistance = SNAP_DISTANCE_PX + 1;
  for (const snap of SIDEBAR_SNAPS) {
    const d = Math.abs(w - snap);
    if (d <= SNAP_DISTANCE_PX && d < bestDistance) {
      best = snap;
      bestDistance = d;
    }
  }
  return best;
}

/** The split pane's share: from the pointer to the main area's right edge. */
export function splitRatioFromPointer(mainRight: number, mainWidth: number, pointerX: number): number {
  if (!(mainWidth > 0)) return SPLIT_DEFAULT;
  return clamp((mainRight - pointerX) / mainWidth, SPLIT_MIN, SPLIT_MAX);
}

export interface Point {
  x: number;
  y: number;
}

export type SwipeAction = 'open' | 'close' | null;

/** Narrow screens: an edge swipe right opens the drawer, a swipe left closes it. */
export function classifySwipe(start: Point, end: Point, drawerOpen: boolean): SwipeAction {
  const dx = end.x - start.x;
  const dy = Math.abs(end.y - start.y);
  if (!drawerOpen && start.x <= 20 && dx > 60 && dy < 80) return 'open';
  if (drawerOpen && dx < -60) return 'close';
  return null;
}

/** After a navigation the drawer closes, except for automatic ones and bare server paths. */
export function closesDrawerAfterNavigation(pathname: string, automatic: boolean): boolean {
  if (automatic) return false;
  return !/^\/servers\/[^/]+\/?$/.test(pathname);
}

export const ZOOM_MIN = 70;
export const ZOOM_MAX = 150;
export const ZOOM_STEP = 10;

/** Ctrl with "=" or "+", "-" or "0"; null for any other key. */
export function nextZoom(current: number, key: string): number | null {
  if (key === '=' || key === '+') return Math.min(ZOOM_MAX, current + ZOOM_STEP);
  if (key === '-') return Math.max(ZOOM_MIN, current - ZOOM_STEP);
  if (key === '0') return 100;
  return null;
}

export interface ChannelLike {
  id: string;
  type: string;
  archived?: boolean;
  hidden?: boolean;
}

/** Where "servers/:serverId" lands: the remembered channel if still usable, else the first text one. */
export function landingChannel(channels: readonly ChannelLike[], remembered: string | null): string | null {
  if (remembered) {
    const c = channels.find((ch) => ch.id === remembered);
    if (c && !c.archived && !c.hidden && ['text', 'announcement', 'forum'].includes(c.type)) return c.id;
  }
  const first = channels.find((ch) => (ch.type === 'text' || ch.type === 'announcement') && !ch.archived && !ch.hidden);
  return first ? first.id : null;
}
