import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { activityPanelQuery } from './queries';
import styles from './ActivityPanel.module.css';

const FILTERS: [string, string][] = [
  ['all', 'Tout'],
  ['mention', 'Mentions'],
  ['reaction', 'Réactions'],
];

/** The layout's activity panel: beside the main area, or over it on narrow screens. */
export function ActivityPanel({ narrow, onClose }: { narrow: boolean; onClose(): void }) {
  const [filter, setFilter] = useState('all');
  const { data: feed = [] } = useQuery(activityPanelQuery());
  const entries = feed.filter((e) => filter === 'all' || e.type === filter);
  return (
    <aside className={narrow ? styles.narrow : styles.panel} aria-label="Activité récente">
      <header>
        <h2>Activité récente</h2>
        <button type="button" aria-label="Fermer" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div className={styles.filters} role="tablist">
        {FILTERS.map(([key, label]) => (
          <button key={key} type="button" role="tab" aria-selected={filter === key} onClick={() => setFilter(key)}>
            {label}
          </button>
        ))}
      </div>
      {entries.length === 0 ? (
        <p className={styles.empty}>Aucune activité récente</p>
      ) : (
        <ul>
          {entries.map((e) => (
            <li key={e.id}>{e.text ?? e.content}</li>
          ))}
        </ul>
      )}
    </aside>
  );
}
