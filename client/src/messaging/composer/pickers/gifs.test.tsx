import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Clock } from '@/foundation/clock';
import { configuredGifService, decodeGifPage, fetchGifs, type GifService } from './gifApi';
import { GIF_SEARCH_DELAY_MS, GifPicker } from './GifPicker';
import { renderWithQueries } from './testing';

const result = (id: string, title = `gif ${id}`) => ({
  id,
  content_description: title,
  media_formats: { gif: { url: `https://media.example/${id}.gif` }, tinygif: { url: `https://media.example/${id}-tiny.gif` } },
});

function fakeService(pages: (url: URL) => unknown | Promise<unknown>) {
  const urls: URL[] = [];
  const init: (RequestInit | undefined)[] = [];
  const service: GifService = {
    origin: 'https://gifs.example/',
    key: 'k123',
    fetch: (async (input: string, options?: RequestInit) => {
      const url = new URL(input);
      urls.push(url);
      init.push(options);
      const body = await pages(url);
      return { ok: true, status: 200, json: async () => body } as Response;
    }) as typeof fetch,
  };
  return { service, urls, init };
}

describe('GIF provider module', () => {
  afterEach(() => vi.unstubAllEnvs());

  it('decodes a provider answer, dropping results without an https GIF', () => {
    const page = decodeGifPage({
      results: [
        result('a', 'Chat qui danse'),
        { id: 'b', media_formats: { gif: { url: 'http://media.example/b.gif' } } },
        { id: 'c', media_formats: { gif: { url: 'https://media.example/c.gif' } } },
        'junk',
      ],
      next: 'CURSOR2',
    });
    expect(page).toEqual({
      gifs: [
        { id: 'a', url: 'https://media.example/a.gif', preview: 'https://media.example/a-tiny.gif', title: 'Chat qui danse' },
        { id: 'c', url: 'https://media.example/c.gif', preview: 'https://media.example/c.gif', title: '' },
      ],
      next: 'CURSOR2',
    });
  });

  it.each([
    ['no next cursor', { results: [result('a')], next: '' }],
    ['an empty page', { results: [], next: 'X' }],
    ['an answer of another shape', ['not', 'an', 'object']],
  ])('ends the paging on %s', (_, body) => {
    expect(decodeGifPage(body).next).toBeNull();
  });

  it('asks the trending list without a search and the search with one, without our credentials', async () => {
    const { service, urls, init } = fakeService(() => ({ results: [result('a')], next: 'N' }));
    await fetchGifs(service, '', null);
    await fetchGifs(service, 'chat noir', 'N');
    expect(urls.map((u) => [u.origin + u.pathname, u.searchParams.get('q'), u.searchParams.get('pos'), u.searchParams.get('key')])).toEqual([
      ['https://gifs.example/v2/featured', null, null, 'k123'],
      ['https://gifs.example/v2/search', 'chat noir', 'N', 'k123'],
    ]);
    expect(init.every((i) => i?.credentials === 'omit')).toBe(true);
  });

  it('rejects a refused request', async () => {
    const service: GifService = { origin: 'https://gifs.example', key: 'k', fetch: (async () => ({ ok: false, status: 429 }) as Response) as typeof fetch };
    await expect(fetchGifs(service, '', null)).rejects.toThrow('429');
  });

  it('has no provider without a key, and the default origin with one', () => {
    vi.stubEnv('VITE_GIF_KEY', '');
    expect(configuredGifService()).toBeNull();
    vi.stubEnv('VITE_GIF_KEY', 'abc');
    vi.stubEnv('VITE_GIF_ORIGIN', '');
    expect(configuredGifService()).toMatchObject({ key: 'abc', origin: 'https://tenor.googleapis.com' });
  });
});

/** A clock whose timers run only when the test says so. */
function manualClock() {
  let timers: { fn: () => void; at: number; id: number }[] = [];
  let now = 0;
  let ids = 0;
  const clock: Clock = {
    now: () => now,
    setTimeout: (fn, ms) => {
      timers.push({ fn, at: now + ms, id: ++ids });
      return ids;
    },
    clearTimeout: (id) => void (timers = timers.filter((t) => t.id !== id)),
    setInterval: () => 0,
    clearInterval: () => {},
  };
  const advance = (ms: number) =>
    act(() => {
      now += ms;
      const due = timers.filter((t) => t.at <= now);
      timers = timers.filter((t) => t.at > now);
      for (const t of due) t.fn();
    });
  return { clock, advance };
}

describe('GifPicker', () => {
  function open(service: GifService | null, clock?: Clock) {
    const onPick = vi.fn();
    const onClose = vi.fn();
    renderWithQueries(<GifPicker onPick={onPick} onClose={onClose} service={service} clock={clock} />);
    return { onPick, onClose };
  }

  it('shows the demo set without a key; a tile picks its title', () => {
    const { onPick, onClose } = open(null);
    expect(screen.getByText('Mode démo — Tenor inaccessible')).toBeTruthy();
    expect(screen.getAllByRole('button')).toHaveLength(10);
    fireEvent.click(screen.getByRole('button', { name: '🚀 Fusée' }));
    expect(onPick).toHaveBeenCalledWith('🚀 Fusée');
    expect(onClose).toHaveBeenCalled();
  });

  it('falls back to the demo set when the provider fails', async () => {
    open({ origin: 'https://gifs.example', key: 'k', fetch: (() => Promise.reject(new TypeError('Failed to fetch'))) as typeof fetch });
    expect(await screen.findByText('Mode démo — Tenor inaccessible')).toBeTruthy();
  });

  it('shows trending, searches once the typing has settled, and picks the URL', async () => {
    const { service, urls } = fakeService((url) => (url.searchParams.get('q') === 'rien' ? { results: [] } : { results: [result(url.searchParams.get('q') ?? 'top')] }));
    const { clock, advance } = manualClock();
    const { onPick } = open(service, clock);
    expect(screen.getByText('Chargement...')).toBeTruthy();
    expect(await screen.findByRole('button', { name: 'gif top' })).toBeTruthy();
    expect(screen.getByText('Trending')).toBeTruthy();
    const field = screen.getByRole('searchbox', { name: 'Chercher un GIF' });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'ch' } });
    fireEvent.change(field, { target: { value: 'chat' } });
    advance(GIF_SEARCH_DELAY_MS - 1);
    await act(async () => {});
    expect(urls).toHaveLength(1);
    advance(1);
    fireEvent.click(await screen.findByRole('button', { name: 'gif chat' }));
    expect(urls.map((u) => u.searchParams.get('q'))).toEqual([null, 'chat']);
    expect(screen.queryByText('Trending')).toBeNull();
    expect(onPick).toHaveBeenCalledWith('https://media.example/chat.gif');
    fireEvent.change(field, { target: { value: 'rien' } });
    advance(GIF_SEARCH_DELAY_MS);
    expect(await screen.findByText('Aucun GIF trouvé')).toBeTruthy();
  });

  it('loads the next page when scrolled near the bottom', async () => {
    const { service, urls } = fakeService((url) =>
      url.searchParams.get('pos') === null ? { results: [result('p1')], next: 'P2' } : { results: [result('p2')], next: '' },
    );
    open(service);
    await screen.findByRole('button', { name: 'gif p1' });
    const body = screen.getByRole('button', { name: 'gif p1' }).closest('div')!.parentElement!;
    Object.defineProperties(body, { scrollHeight: { value: 1000 }, clientHeight: { value: 400 } });
    body.scrollTop = 500; // 100 px from the bottom: not yet
    fireEvent.scroll(body);
    expect(urls).toHaveLength(1);
    body.scrollTop = 520;
    fireEvent.scroll(body);
    expect(await screen.findByRole('button', { name: 'gif p2' })).toBeTruthy();
    expect(urls.map((u) => u.searchParams.get('pos'))).toEqual([null, 'P2']);
    expect(screen.getByRole('button', { name: 'gif p1' })).toBeTruthy();
  });
});
