// The link preview: which address a message previews, and the answers kept for an hour.
export interface OgPreview {
  url?: string | null;
  title?: string | null;
  description?: string | null;
  image?: string | null;
  site_name?: string | null;
}

export type FetchPreview = (address: string) => Promise<OgPreview>;

const FIRST_ADDRESS = /https?:\/\/[^\s<>"]+/;

export function previewAddress(content: string | null | undefined): string | null {
  if (!content) return null;
  const m = FIRST_ADDRESS.exec(content);
  return m ? m[0] : null;
}

export function ogPath(address: string): string {
  return `/og?url=${encodeURIComponent(address)}`;
}

export function isWebAddress(value: unknown): value is string {
  return typeof value === 'string' && /^https?:\/\//i.test(value);
}

export function worthShowing(p: OgPreview | null | undefined): p is OgPreview {
  return !!p && !!(p.title || p.description || p.image);
}

const HOUR_MS = 3_600_000;

interface Entry {
  at: number;
  promise: Promise<OgPreview | null>;
}

/**
 * One request per address per hour. A failure is kept like an answer (as null) so a
 * broken page is not asked again on every re-draw.
 */
export class PreviewCache {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly fetchPreview: FetchPreview,
    private readonly now: () => number = Date.now,
  ) {}

  get(address: string): Promise<OgPreview | null> {
    const t = this.now();
    const hit = this.entries.get(address);
    if (hit && t - hit.at < HOUR_MS) return hit.promise;
    let promise: Promise<OgPreview | null>;
    try {
      promise = this.fetchPreview(address).then(
        (answer) => answer ?? null,
        () => null,
      );
    } catch {
      promise = Promise.resolve(null);
    }
    this.entries.set(address, { at: t, promise });
    return promise;
  }
}
