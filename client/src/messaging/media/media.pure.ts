// Uploaded media written inline in forum posts and replies.
export type MediaPiece = { t: 'text'; v: string } | { t: 'image'; path: string } | { t: 'video'; path: string };

const UPLOAD = /\/uploads\/[A-Za-z0-9_.-]+\.(?:png|jpe?g|gif|webp|mp4|webm|mov)/gi;
const IMAGE = /\.(?:png|jpe?g|gif|webp)$/i;

export function splitMedia(content: string): MediaPiece[] {
  const out: MediaPiece[] = [];
  let last = 0;
  for (const m of content.matchAll(UPLOAD)) {
    if (m.index > last) out.push({ t: 'text', v: content.slice(last, m.index) });
    out.push(IMAGE.test(m[0]) ? { t: 'image', path: m[0] } : { t: 'video', path: m[0] });
    last = m.index + m[0].length;
  }
  if (last < content.length) out.push({ t: 'text', v: content.slice(last) });
  return out;
}

/** In desktop mode the page's origin is the host's: uploads live on the service origin. */
export function resolveUpload(path: string, serviceOrigin: string): string {
  return serviceOrigin ? serviceOrigin.replace(/\/+$/, '') + path : path;
}

// --- image viewer

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 4;
export const ZOOM_STEP = 0.25;

export const clampZoom = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** The name a downloaded image is saved under: the address's last path segment. */
export function downloadName(url: string): string {
  let path = url;
  try {
    path = new URL(url, 'http://x/').pathname;
  } catch {
    // Kept as given: the split below still finds the last segment.
  }
  const last = path.split('/').pop() ?? '';
  try {
    return decodeURIComponent(last) || 'image';
  } catch {
    return last || 'image';
  }
}

/** What a one-finger swipe does when the image is not zoomed. */
export function swipeAction(dx: number, dy: number): 'close' | 'next' | 'previous' | null {
  if (Math.abs(dy) > Math.abs(dx)) return dy > 90 ? 'close' : null;
  if (Math.abs(dx) > 50) return dx < 0 ? 'next' : 'previous';
  return null;
}

/** A server path ("/uploads/…") on the service origin; a full address is kept as it is. */
export function serviceAddress(url: string, serviceOrigin: string): string {
  return url.startsWith('/') && !url.startsWith('//') ? resolveUpload(url, serviceOrigin) : url;
}
