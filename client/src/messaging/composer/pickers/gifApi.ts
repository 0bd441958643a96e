// GIF search on the outside provider. Plain fetch, never the project's HTTP client: that one
// carries our session tokens, which must not leave for another origin.
import { asObject, text } from '@/foundation/decode';

export interface Gif {
  id: string;
  /** The full GIF, sent as the message. */
  url: string;
  preview: string;
  title: string;
}

export interface GifPage {
  gifs: Gif[];
  /** The cursor of the next page, null at the end. */
  next: string | null;
}

export interface GifService {
  origin: string;
  key: string;
  fetch: typeof fetch;
}

export const GIF_PAGE_SIZE = 20;
export const DEFAULT_GIF_ORIGIN = 'https://tenor.googleapis.com';

export const DEMO_GIFS: readonly string[] = ['😀 Heureux', '😂 Rire', '😍 Amour', '🔥 Feu', '🎉 Fête', '👍 OK', '😎 Cool', '🤔 Hmm', '😭 Pleurs', '🚀 Fusée'];

/** The provider as this build was configured; without a key the picker stays in demo mode. */
export function configuredGifService(): GifService | null {
  const key = import.meta.env.VITE_GIF_KEY ?? '';
  if (key === '') return null;
  return { origin: import.meta.env.VITE_GIF_ORIGIN || DEFAULT_GIF_ORIGIN, key, fetch: (...args) => globalThis.fetch(...args) };
}

const isHttps = (url: string) => /^https:\/\//i.test(url);

/** Keeps the results with an https GIF and preview; an answer of another shape reads as empty. */
export function decodeGifPage(body: unknown): GifPage {
  const raw = asObject(body);
  const results = Array.isArray(raw.results) ? raw.results : [];
  const gifs: Gif[] = [];
  for (const item of results) {
    const r = asObject(item);
    const media = asObject(r.media_formats);
    const url = text(asObject(media.gif).url);
    const preview = text(asObject(media.tinygif).url) || url;
    if (!isHttps(url) || !isHttps(preview)) continue;
    gifs.push({ id: text(r.id), url, preview, title: text(r.content_description) });
  }
  const next = text(raw.next);
  return { gifs, next: next !== '' && gifs.length > 0 ? next : null };
}

/** The trending GIFs without a search, else the search's; `pos` is the cursor of the page. */
export async function fetchGifs(service: GifService, search: string, pos: string | null): Promise<GifPage> {
  const params = new URLSearchParams({ key: service.key, limit: String(GIF_PAGE_SIZE), media_filter: 'gif,tinygif', contentfilter: 'medium' });
  if (search !== '') params.set('q', search);
  if (pos !== null) params.set('pos', pos);
  const path = search === '' ? '/v2/featured' : '/v2/search';
  const answer = await service.fetch(`${service.origin.replace(/\/+$/, '')}${path}?${params.toString()}`, { credentials: 'omit', referrerPolicy: 'no-referrer' });
  if (!answer.ok) throw new Error(`GIF ${answer.status}`);
  return decodeGifPage(await answer.json());
}
