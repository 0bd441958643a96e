import { HOST_BRIDGE, IS_DESKTOP, type HostBridge } from './desktop';

export const DEFAULT_SERVICE_ORIGIN = 'http://127.0.0.1:8080';

/** An http(s) origin written exactly as its canonical form: no path, no trailing slash. */
export function isServiceOrigin(value: unknown): value is string {
  if (typeof value !== 'string' || value === '') return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return (url.protocol === 'http:' || url.protocol === 'https:') && url.origin === value;
}

/**
 * The host's own setting wins; a missing or malformed one falls back to the origin this
 * client was built for. Browser mode talks to the page's own origin, so it is empty.
 */
export function resolveServerUrl(bridge: HostBridge | null, buildOrigin: string | undefined): string {
  if (!bridge) return '';
  if (isServiceOrigin(bridge.serviceOrigin)) return bridge.serviceOrigin;
  if (isServiceOrigin(buildOrigin)) return buildOrigin;
  return DEFAULT_SERVICE_ORIGIN;
}

export const SERVER_URL: string = resolveServerUrl(IS_DESKTOP ? HOST_BRIDGE : null, import.meta.env.VITE_SERVICE_ORIGIN);

/** Where absolute links to the service point: the service in desktop mode, the page's origin in a browser. */
export function serviceBase(): string {
  return SERVER_URL || (typeof window === 'undefined' ? '' : window.location.origin);
}
