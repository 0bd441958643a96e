// Desktop mode: the host injects its bridge before any page script runs, so one
// look at load time decides for the life of the page.
export const HOST_BRIDGE_NAME = '__LUMENWICK_HOST__';

export function detectDesktopMode(scope: object | undefined): boolean {
  return scope !== undefined && scope !== null && HOST_BRIDGE_NAME in scope;
}

export const IS_DESKTOP: boolean = detectDesktopMode(typeof window === 'undefined' ? undefined : window);
