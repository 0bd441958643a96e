import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { PinOff } from 'lucide-react';
import { MessageBody } from '../MessageBody';
import { shortDate } from './channelView.pure';
import { useUnpin } from './mutations';
import { pinnedQuery } from './queries';
import styles from './channel.module.css';

export function PinnedPanel({ serverId, channelId, channelName, onClose }: { serverId: string; channelId: string; channelName: string; onClose(): void }) {
  const pins = useQuery(pinnedQuery(serverId, channelId));
  const unpin = useUnpin(serverId, channelId);
  const navigate = useNavigate();
  const list = pins.data ?? [];
  const open = (messageId: string) => {
    onClose();
    navigate(`/servers/${serverId}/channels/${channelId}?highlight=${messageId}`);
  };
  return (
    <aside className={styles.panel} aria-label={`Messages épinglés — #${channelName}`}>
      <h2 className={styles.panelTitle}>Messages épinglés</h2>
      <div className={styles.panelBody}>
        {pins.isPending ? (
          <p className={styles.muted}>Chargement...</p>
        ) : list.length === 0 ? (
          <div className={styles.empty}>
            <p>Aucun message épinglé</p>
            <p className={styles.muted}>Survole un message → bouton pin</p>
          </div>
        ) : (
          <ul className={styles.pinList}>
            {list.map((m) => (
              <li key={m.id} className={styles.pin}>
                {/* The whole card opens the message; its heading is the keyboard's way in. */}
                <div className={styles.pinOpen} onClick={() => open(m.id)}>
                  <span className={styles.avatar} aria-hidden="true">
                    {m.author_avatar ? <img src={m.author_avatar} alt="" /> : (m.author_username[0] ?? '?').toUpperCase()}
                  </span>
                  <span className={styles.pinText}>
                    <button
                      type="button"
                      className={styles.pinHead}
                      onClick={(e) => {
                        e.stopPropagation();
                        open(m.id);
                      }}
                    >
                      <strong>{m.author_username}</strong> <time dateTime={m.created_at}>{shortDate(m.created_at)}</time>
                    </button>
                    <span className={styles.fourLines}>
                      <MessageBody content={m.content} />
                    </span>
                  </span>
                </div>
                <button
                  type="button"
                  className={styles.headButton}
                  aria-label={`Désépingler le message de ${m.author_username}`}
                  title="Désépingler"
                  onClick={() => unpin.mutate(m.id)}
                >
                  <PinOff size={16} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <footer className={styles.panelFoot}>
        #{channelName} · {list.length} épinglé(s)
      </footer>
    </aside>
  );
}
