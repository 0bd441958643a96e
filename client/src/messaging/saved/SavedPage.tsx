import { useLayoutEffect, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { ArrowLeft, Bookmark, FileText } from 'lucide-react';
import { useNarrow } from '@/foundation/ui/useNarrow';
import { Spinner } from '@/foundation/ui/Spinner';
import { useRichContent } from '../markdown/context';
import { Markdown } from '../markdown/render';
import { serviceAddress } from '../media/media.pure';
import { displaySettingsQuery } from '../timeline/queries';
import { DEFAULT_DISPLAY, fullTime, type DisplaySettings } from '../timeline/timeline.pure';
import type { SavedEntry } from './api';
import { useUnsaveMessage } from './mutations';
import { savedQuery } from './queries';
import { FILTERS, cutText, emptyText, isImage, messagePath, safeFullTime, savedGroups, sizeText, type SavedFilter, type SavedOrder } from './saved.pure';
import { useScreenTitle } from './useScreenTitle';
import styles from './saved.module.css';

export interface SavedPageProps {
  /** Opens the navigation drawer on narrow screens. */
  onOpenSidebar?(): void;
  /** Tells the layout this screen draws its own way back to the navigation. */
  claimNavigationButton?(): () => void;
}

export function SavedPage({ onOpenSidebar, claimNavigationButton }: SavedPageProps) {
  const narrow = useNarrow();
  const [filter, setFilter] = useState<SavedFilter>('all');
  const [order, setOrder] = useState<SavedOrder>('newest');
  const saved = useQuery(savedQuery());
  const display = useQuery(displaySettingsQuery()).data ?? DEFAULT_DISPLAY;
  useScreenTitle('Messages sauvegardés');
  useLayoutEffect(() => (narrow && claimNavigationButton ? claimNavigationButton() : undefined), [narrow, claimNavigationButton]);

  const entries = saved.data ?? [];
  const now = new Date();
  const groups = savedGroups(entries, filter, order, now);
  const empty = emptyText(filter);

  return (
    <section className={styles.page} aria-labelledby="lw-saved-title">
      <header className={styles.header}>
        {narrow && onOpenSidebar ? (
          <button type="button" className={styles.back} onClick={onOpenSidebar}>
            <ArrowLeft size={18} aria-hidden="true" /> Retour
          </button>
        ) : null}
        <Bookmark size={20} aria-hidden="true" />
        <h1 id="lw-saved-title">Messages sauvegardés</h1>
        <span className={styles.count}>{entries.length}</span>
      </header>
      <div className={styles.toolbar}>
        <div role="tablist" aria-label="Filtrer les messages sauvegardés" className={styles.tabs}>
          {FILTERS.map(([key, label]) => (
            <button key={key} type="button" role="tab" aria-selected={filter === key} onClick={() => setFilter(key)}>
              {label}
            </button>
          ))}
        </div>
        <select className={styles.order} aria-label="Ordre" value={order} onChange={(e) => setOrder(e.target.value as SavedOrder)}>
          <option value="newest">Plus récent</option>
          <option value="oldest">Plus ancien</option>
        </select>
      </div>
      <div className={styles.list}>
        {saved.isPending ? (
          <Spinner />
        ) : groups.length === 0 ? (
          <div className={styles.empty}>
            <p className={styles.emptyTitle}>{empty.title}</p>
            {empty.hint ? <p>{empty.hint}</p> : null}
          </div>
        ) : (
          groups.map((g) => (
            <section key={g.name} aria-label={`${g.name} — ${g.entries.length}`}>
              <h2 className={styles.groupHead}>
                {g.name} <span>{g.entries.length}</span>
              </h2>
              {g.entries.map((e) => (
                <SavedCard key={e.id} entry={e} display={display} now={now} />
              ))}
            </section>
          ))
        )}
      </div>
    </section>
  );
}

function SavedCard({ entry, display, now }: { entry: SavedEntry; display: DisplaySettings; now: Date }) {
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const unsave = useUnsaveMessage();
  const { serviceOrigin } = useRichContent();
  const at = (url: string) => serviceAddress(url, serviceOrigin);
  const cut = cutText(entry.content);
  const images = entry.attachments.filter(isImage);
  const files = entry.attachments.filter((a) => !isImage(a));
  return (
    <article className={styles.card} aria-label={`Message de ${entry.author_username}`}>
      {entry.server_name || entry.channel_name || !entry.server_id ? (
        <div className={styles.where}>
          {!entry.server_id ? <span aria-label="Conversation privée">🔒</span> : null}
          {entry.server_name ? <span>{entry.server_name}</span> : null}
          {entry.server_name && entry.channel_name ? <span aria-hidden="true">›</span> : null}
          {entry.channel_name ? <span>#{entry.channel_name}</span> : null}
        </div>
      ) : null}
      <div className={styles.author}>
        <span className={styles.avatar}>
          {entry.author_avatar ? <img src={at(entry.author_avatar)} alt="" /> : <span aria-hidden="true">{Array.from(entry.author_username)[0]?.toUpperCase()}</span>}
        </span>
        <strong>{entry.author_username}</strong>
        <time dateTime={entry.created_at}>{safeFullTime(entry.created_at, (t) => fullTime(t, display, now))}</time>
      </div>
      <div className={styles.content}>
        <Markdown content={cut && !open ? cut : entry.content} />
        {cut ? (
          <button type="button" className={styles.more} onClick={() => setOpen(!open)}>
            {open ? 'Réduire' : 'Voir plus'}
          </button>
        ) : null}
      </div>
      {images.length > 0 ? (
        <div className={styles.images}>
          {images.map((a) => (
            <a key={a.url} href={at(a.url)} target="_blank" rel="noopener noreferrer" aria-label={`Ouvrir ${a.filename || "l'image"}`}>
              <img src={at(a.url)} alt={a.filename} loading="lazy" />
            </a>
          ))}
        </div>
      ) : null}
      {files.map((a) => (
        <div key={a.url} className={styles.file}>
          <FileText size={16} aria-hidden="true" />
          <span>{a.filename}</span>
          <span className={styles.size}>{sizeText(a.size)}</span>
        </div>
      ))}
      <footer className={styles.footer}>
        <span>Sauvegardé le {safeFullTime(entry.saved_at, (t) => fullTime(t, display, now))}</span>
        <button type="button" onClick={() => navigate(messagePath(entry))}>
          Aller au message
        </button>
        <button type="button" className={styles.remove} disabled={unsave.isPending} onClick={() => unsave.mutate(entry.message_id)}>
          Retirer
        </button>
      </footer>
    </article>
  );
}
