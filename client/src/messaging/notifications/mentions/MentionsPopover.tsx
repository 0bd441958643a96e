// The recent mentions: choosing one opens its channel at the message and reads that channel.
import { useEffect, useId, useRef, useState, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { CheckCheck, X } from 'lucide-react';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import { useNarrow } from '@/foundation/ui/useNarrow';
import { useRichContent } from '../../markdown/context';
import { serviceAddress } from '../../media/media.pure';
import type { MentionEntry } from '../api';
import { excerpt, mentionAge, mentionRoute } from './mentions.pure';
import { useMarkAllRead, useMarkListedRead, useMarkMentionRead } from './mutations';
import styles from './mentions.module.css';

export interface PopoverAnchor {
  left: number;
  bottom: number;
}

const WIDTH_PX = 360;
// The ages move on while the list stays open.
const AGE_REFRESH_MS = 30_000;

export function MentionsPopover({
  entries,
  at,
  anchor,
  onClose,
}: {
  entries: MentionEntry[];
  at: PopoverAnchor;
  anchor?: RefObject<HTMLElement | null>;
  onClose(): void;
}) {
  const narrow = useNarrow();
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const navigate = useNavigate();
  const { now = Date.now } = useRichContent();
  const [nowMs, setNowMs] = useState(now);
  const markOne = useMarkMentionRead();
  const markAll = useMarkAllRead();
  const markListed = useMarkListedRead();
  usePressOutside(box, onClose, anchor);
  useFocusTrap(box, { onEscape: onClose });
  useEffect(() => {
    const timer = window.setInterval(() => setNowMs(now()), AGE_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [now]);

  const choose = (entry: MentionEntry) => {
    navigate(mentionRoute(entry));
    markOne.mutate(entry.channel_id);
    onClose();
  };

  const left = Math.max(8, Math.min(at.left, window.innerWidth - WIDTH_PX - 8));
  const popover = (
    <div
      ref={box}
      role="dialog"
      aria-labelledby={titleId}
      tabIndex={-1}
      className={narrow ? styles.sheet : styles.popover}
      style={narrow ? undefined : { left, bottom: at.bottom, width: WIDTH_PX }}
    >
      <header className={styles.head}>
        <h2 id={titleId}>Mentions récentes</h2>
        <button type="button" className={styles.iconButton} title="Tout marquer comme lu" aria-label="Tout marquer comme lu" onClick={() => markAll.mutate()}>
          <CheckCheck size={16} aria-hidden="true" />
        </button>
        <button type="button" data-close className={styles.iconButton} title="Fermer" aria-label="Fermer" onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      {entries.length === 0 ? (
        <p className={styles.empty}>Aucune mention récente</p>
      ) : (
        <>
          <ul className={styles.list}>
            {entries.map((entry) => (
              <li key={entry.message_id}>
                <MentionRow entry={entry} nowMs={nowMs} onChoose={() => choose(entry)} />
              </li>
            ))}
          </ul>
          <footer className={styles.foot}>
            <button type="button" className={styles.link} onClick={() => markListed.mutate(entries)}>
              Tout marquer comme lu
            </button>
          </footer>
        </>
      )}
    </div>
  );
  if (!narrow) return popover;
  return (
    <>
      <div className={styles.sheetBackdrop} aria-hidden="true" />
      {popover}
    </>
  );
}

function MentionRow({ entry, nowMs, onChoose }: { entry: MentionEntry; nowMs: number; onChoose(): void }) {
  const { serviceOrigin } = useRichContent();
  const author = entry.author_username ?? '';
  return (
    <button type="button" className={styles.entry} data-message-id={entry.message_id} onClick={onChoose}>
      <span className={styles.avatar} aria-hidden="true">
        {entry.author_avatar ? <img src={serviceAddress(entry.author_avatar, serviceOrigin)} alt="" /> : (Array.from(author)[0]?.toUpperCase() ?? '?')}
      </span>
      <span className={styles.body}>
        <span className={styles.line}>
          <strong>{author}</strong> <span className={styles.dim}>dans</span> <strong>{entry.channel_name ?? ''}</strong>
          <time className={styles.dim} dateTime={entry.created_at}>
            {mentionAge(entry.created_at, nowMs)}
          </time>
        </span>
        <span className={styles.content}>{excerpt(entry.content)}</span>
        <span className={styles.server}>{entry.server_name ?? ''}</span>
      </span>
    </button>
  );
}
