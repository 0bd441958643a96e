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
