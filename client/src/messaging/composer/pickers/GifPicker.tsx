import { useInfiniteQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useState, type UIEvent } from 'react';
import { systemClock, type Clock } from '@/foundation/clock';
import { DEMO_GIFS, configuredGifService, fetchGifs, type GifService } from './gifApi';
import { usePanel } from './panel';
import styles from './pickers.module.css';

export const GIF_SEARCH_DELAY_MS = 500;
const NEXT_PAGE_WITHIN_PX = 80;

export interface GifPickerProps {
  onPick(text: string): void;
  onClose(): void;
  /** The provider; by default the build's, and none (demo mode) without a key. */
  service?: GifService | null;
  clock?: Clock;
}

function useSettled(value: string, ms: number, clock: Clock): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const handle = clock.setTimeout(() => setSettled(value), ms);
    return () => clock.clearTimeout(handle);
  }, [value, ms, clock]);
  return settled;
}

function DemoGifs({ onPick }: { onPick(title: string): void }) {
  return (
    <>
      <p className={styles.note}>Mode démo — Tenor inaccessible</p>
      <div className={styles.demoGrid}>
        {DEMO_GIFS.map((title) => (
          <button key={title} type="button" className={styles.demo} onClick={() => onPick(title)}>
            {title}
          </button>
        ))}
      </div>
    </>
  );
}

export function GifPicker({ onPick, onClose, service: given, clock = systemClock }: GifPickerProps) {
  const ref = usePanel<HTMLDivElement>(onClose);
  const service = useMemo(() => (given === undefined ? configuredGifService() : given), [given]);
  const [typed, setTyped] = useState('');
  const search = useSettled(typed.trim(), GIF_SEARCH_DELAY_MS, clock);
  const gifs = useInfiniteQuery({
    queryKey: ['gifs', search],
    queryFn: ({ pageParam }) => (service ? fetchGifs(service, search, pageParam) : Promise.resolve({ gifs: [], next: null })),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.next,
    enabled: service !== null,
    retry: false,
    staleTime: 5 * 60_000,
  });
  const list = gifs.data?.pages.flatMap((p) => p.gifs) ?? [];
  // A later page that fails keeps what was shown; only a provider never reached means demo mode.
  const demo = service === null || (gifs.isError && list.length === 0);
  const pick = (text: string) => {
    onPick(text);
    onClose();
  };

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (el.scrollHeight - el.scrollTop - el.clientHeight <= NEXT_PAGE_WITHIN_PX && gifs.hasNextPage && !gifs.isFetchingNextPage) void gifs.fetchNextPage();
  };

  return (
    <div ref={ref} role="dialog" aria-label="GIF" className={styles.wide}>
      <input
        className={styles.search}
        type="search"
        aria-label="Chercher un GIF"
        placeholder="Chercher un GIF..."
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
      />
      <div className={styles.body} onScroll={onScroll}>
        {demo ? (
          <DemoGifs onPick={pick} />
        ) : (
          <>
            {search === '' && <h3 className={styles.section}>Trending</h3>}
            {!gifs.isPending && list.length === 0 && <p className={styles.empty}>Aucun GIF trouvé</p>}
            <div className={styles.gifs}>
              {list.map((g, i) => (
                <button key={`${g.id}-${i}`} type="button" className={styles.gif} aria-label={g.title || 'GIF'} title={g.title} onClick={() => pick(g.url)}>
                  <img src={g.preview} alt="" loading="lazy" referrerPolicy="no-referrer" />
                </button>
              ))}
            </div>
            {(gifs.isPending || gifs.isFetchingNextPage) && <p className={styles.loading}>Chargement...</p>}
          </>
        )}
      </div>
    </div>
  );
}
