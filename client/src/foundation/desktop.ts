// Desktop mode: the host injects its bridge before any page script runs, so one
// look at load time decides for the life of the page.
export const HOST_BRIDGE_NAME = '__LUMENWICK_HOST__';

/** What the host hands the page. Every member may be missing on an older host. */
export interface HostBridge {
  serviceOrigin?: unknown;
  version?: unknown;
  platform?: unknown;
  openExternal?: (url: string) => void;
}

export function detectDesktopMode(scope: object | undefined): boolean {
  return scope !== undefined && scope !== null && HOST_BRIDGE_NAME in scope;
}

export function readHostBridge(scope: object | undefined): HostBridge | null {
  if (!detectDesktopMode(scope)) return null;
  const bridge = (scope as Record<string, unknown>)[HOST_BRIDGE_NAME];
  return typeof bridge === 'object' && bridge !== null ? (bridge as HostBridge) : {};
}

const pageScope = typeof window === 'undefined' ? undefined : window;

export const IS_DESKTOP: boolean = detectDesktopMode(pageScope);
export const HOST_BRIDGE: HostBridge | null = readHostBridge(pageScope);
