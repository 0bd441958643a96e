import { useState } from 'react';
import { useInfiniteQuery } from '@tanstack/react-query';
import { Hash, Pin, UserPlus, Users } from 'lucide-react';
import { useRichContent } from '../markdown/context';
import { serviceAddress } from '../media/media.pure';
import { useScreenTitle } from '../saved/useScreenTitle';
import type { ActivityItem } from './api';
import { activitySentence, pageItems, PAGE_FILTERS, relativeTime, type PageFilter } from './activity.pure';
import { activityPagesQuery } from './queries';
import styles from './ActivityPanel.module.css';

const BADGES: Record<string, typeof Hash> = { server_join: UserPlus, message_pin: Pin, friend_join_server: Users };

/** "/activity": the community events that concern the user, 20 at a time. */
export function ActivityPage() {
  const [filter, setFilter] = useState<PageFilter>('all');
  const feed = useInfiniteQuery(activityPagesQuery());
  useScreenTitle('Activité récente');
  const items = pageItems(feed.data?.pages.flat() ?? [], filter);
  const now = new Date();
  return (
    <section className={styles.page} aria-labelledby="lw-activity-title">
      <header className={styles.pageHeader}>
        <h1 id="lw-activity-title">Activité</h1>
      </header>
      <div className={styles.filters} role="tablist" aria-label="Filtrer l'activité">
        {PAGE_FILTERS.map(([key, label]) => (
          <button key={key} type="button" role="tab" aria-selected={filter === key} onClick={() => setFilter(key)}>
            {label}
          </button>
        ))}
      </div>
      <div className={styles.pageList}>
        {items.length === 0 && !feed.isPending ? <p className={styles.empty}>Aucune activité pour ce filtre</p> : null}
        <ul>
          {items.map((item) => (
            <PageItem key={item.id} item={item} now={now} />
          ))}
        </ul>
        {feed.isError || feed.isFetchNextPageError ? <p className={styles.error}>Erreur lors du chargement de l'activité.</p> : null}
        {feed.hasNextPage ? (
          <button type="button" className={styles.more} disabled={feed.isFetchingNextPage} onClick={() => void feed.fetchNextPage()}>
            {feed.isFetchingNextPage ? 'Chargement...' : 'Voir plus'}
          </button>
        ) : null}
      </div>
    </section>
  );
}

function PageItem({ item, now }: { item: ActivityItem; now: Date }) {
  const Badge = BADGES[item.type] ?? Hash;
  const name = item.actor?.username ?? '';
  const { serviceOrigin } = useRichContent();
  return (
    <li className={styles.pageItem}>
      <span className={styles.avatar}>
        {item.actor?.avatar ? (
          <img src={serviceAddress(item.actor.avatar, serviceOrigin)} alt="" />
        ) : (
          <span aria-hidden="true">{Array.from(name)[0]?.toUpperCase() ?? '?'}</span>
        )}
        <span className={styles.badge} aria-hidden="true">
          <Badge size={10} />
        </span>
      </span>
      <p>
        {activitySentence(item).map((run, i) => (run.bold ? <strong key={i}>{run.text}</strong> : <span key={i}>{run.text}</span>))}
        <time dateTime={item.timestamp}>{relativeTime(item.timestamp, now)}</time>
      </p>
    </li>
  );
}
