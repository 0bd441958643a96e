import { useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { useRichContent } from '../markdown/context';
import { serviceAddress } from '../media/media.pure';
import type { ActivityItem } from './api';
import { closesPanel, panelBadge, panelItems, PANEL_FILTERS, PANEL_MAX, relativeTime, type PanelFilter } from './activity.pure';
import { activityPanelQuery } from './queries';
import styles from './ActivityPanel.module.css';

/** The layout's activity panel: beside the main area, or over it on narrow screens. */
export function ActivityPanel({ narrow, onClose }: { narrow: boolean; onClose(): void }) {
  const [filter, setFilter] = useState<PanelFilter>('all');
  const feed = useQuery(activityPanelQuery());
  const touch = useRef<{ x: number; y: number } | null>(null);
  const { shown, capped } = panelItems(feed.data ?? [], filter);
  const now = new Date();
  return (
    <aside
      className={narrow ? styles.narrow : styles.panel}
      aria-label="Activité récente"
      onTouchStart={(e) => {
        const t = e.touches[0];
        touch.current = t ? { x: t.clientX, y: t.clientY } : null;
      }}
      onTouchEnd={(e) => {
        const t = e.changedTouches[0];
        const start = touch.current;
        touch.current = null;
        if (start && t && closesPanel(t.clientX - start.x, t.clientY - start.y)) onClose();
      }}
    >
      <header>
        <h2>Activité récente</h2>
        <button type="button" aria-label="Fermer l'activité récente" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div className={styles.filters} role="tablist" aria-label="Filtrer l'activité">
        {PANEL_FILTERS.map(([key, label]) => (
          <button key={key} type="button" role="tab" aria-selected={filter === key} onClick={() => setFilter(key)}>
            {label}
          </button>
        ))}
      </div>
      {feed.isPending ? (
        <ul className={styles.items} aria-busy="true" aria-label="Chargement...">
          {Array.from({ length: 6 }, (_, i) => (
            <li key={i} className={styles.placeholder} data-testid="activity-placeholder" />
          ))}
        </ul>
      ) : shown.length === 0 ? (
        <div className={styles.empty}>
          <p>Aucune activité récente</p>
          <p className={styles.hint}>{filter === 'all' ? 'Les messages et mentions apparaîtront ici' : 'Essayez le filtre "Tout"'}</p>
        </div>
      ) : (
        <>
          {capped ? <p className={styles.hint}>Affichage des {PANEL_MAX} derniers événements</p> : null}
          <ul className={styles.items}>
            {shown.map((item) => (
              <PanelItem key={item.id} item={item} now={now} />
            ))}
          </ul>
        </>
      )}
    </aside>
  );
}

function PanelItem({ item, now }: { item: ActivityItem; now: Date }) {
  const name = item.user?.username || 'Utilisateur';
  const { serviceOrigin } = useRichContent();
  return (
    <li className={styles.item}>
      <span className={styles.avatar}>
        {item.user?.avatar ? <img src={serviceAddress(item.user.avatar, serviceOrigin)} alt="" /> : <span aria-hidden="true">{Array.from(name)[0]?.toUpperCase()}</span>}
      </span>
      <div className={styles.body}>
        <div className={styles.line}>
          <strong>{name}</strong>
          <span className={styles.kind}>{panelBadge(item.type)}</span>
        </div>
        {item.channel_name ? <div className={styles.channel}>#{item.channel_name}</div> : null}
        {item.content ? <p className={styles.content}>{item.content}</p> : null}
        <time dateTime={item.timestamp}>{relativeTime(item.timestamp, now)}</time>
      </div>
    </li>
  );
}
