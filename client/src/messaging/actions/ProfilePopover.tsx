import { useId, useRef } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { STATUS_COLORS, STATUS_LABELS } from '@/foundation/records';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import { Spinner } from '@/foundation/ui/Spinner';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import { useNarrow } from '@/foundation/ui/useNarrow';
import ui from '@/foundation/ui/ui.module.css';
import { useRichContent } from '../markdown/context';
import { serviceAddress } from '../media/media.pure';
import { activityVerb, bannerGradient, cardPosition, knownStatus, LOADING_BANNER, memberSince } from './actions.pure';
import { openConversation, type UserCard } from './api';
import { useAddFriend } from './mutations';
import { relationshipQuery, userQuery } from './queries';
import styles from './actions.module.css';

export interface ProfilePopoverProps {
  userId: string;
  anchor: { x: number; y: number };
  onClose(): void;
}

export function ProfilePopover({ userId, anchor, onClose }: ProfilePopoverProps) {
  const narrow = useNarrow();
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const user = useQuery(userQuery(userId));
  const relationship = useQuery(relationshipQuery(userId)).data;
  const addFriend = useAddFriend(userId);
  const navigate = useNavigate();
  const { serviceOrigin } = useRichContent();
  useFocusTrap(box, { onEscape: onClose });
  usePressOutside(box, onClose);

  const message = () => {
    openConversation(userId).then(
      (dmId) => {
        onClose();
        navigate(`/dms/${dmId}`);
      },
      () => toast.error("Impossible d'ouvrir la conversation"),
    );
  };
  const u = user.data;
  const place = narrow ? undefined : cardPosition(anchor, { width: window.innerWidth, height: window.innerHeight });

  const card = (
    <div
      ref={box}
      role="dialog"
      aria-labelledby={titleId}
      className={narrow ? styles.profileSheet : styles.profileCard}
      style={place}
      onClick={(e) => e.stopPropagation()}
    >
      <div
        className={styles.banner}
        data-testid="profile-banner"
        style={
          u?.banner
            ? { backgroundImage: `url(${JSON.stringify(serviceAddress(u.banner, serviceOrigin))})` }
            : { background: u ? bannerGradient(u.username) : LOADING_BANNER }
        }
      />
      {u ? (
        <ProfileBody user={u} titleId={titleId} />
      ) : user.isError ? (
        <p id={titleId} className={styles.profileBody}>
          Profil indisponible
        </p>
      ) : (
        <div id={titleId} aria-label="Profil">
          <Spinner />
        </div>
      )}
      <div className={styles.profileActions}>
        <button type="button" className={ui.primary} onClick={message}>
          Envoyer un message
        </button>
        {relationship === 'none' ? (
          <button type="button" className={ui.secondary} disabled={addFriend.isPending} onClick={() => addFriend.mutate()}>
            Ajouter en ami
          </button>
        ) : relationship === 'friend' ? (
          <span className={styles.muted}>Déjà amis</span>
        ) : relationship === 'pending_sent' ? (
          <span className={styles.muted}>Demande envoyée</span>
        ) : null}
        <button
          type="button"
          className={ui.secondary}
          onClick={() => {
            onClose();
            navigate(`/users/${userId}`);
          }}
        >
          Voir le profil
        </button>
      </div>
    </div>
  );
  return narrow ? (
    <div className={styles.sheetBackdrop} data-testid="profile-backdrop">
      {card}
    </div>
  ) : (
    card
  );
}

function ProfileBody({ user, titleId }: { user: UserCard; titleId: string }) {
  const { serviceOrigin } = useRichContent();
  const status = knownStatus(user.status);
  const since = memberSince(user.created_at);
  const activity = user.activity_type && user.activity_name ? activityVerb(user.activity_type) : null;
  return (
    <div className={styles.profileBody}>
      <span className={styles.profileAvatar}>
        {user.avatar ? <img src={serviceAddress(user.avatar, serviceOrigin)} alt="" /> : <span aria-hidden="true">{Array.from(user.username)[0]?.toUpperCase()}</span>}
        <i className={styles.statusDot} style={{ background: STATUS_COLORS[status] }} aria-hidden="true" />
      </span>
      <h2 id={titleId} className={styles.profileName}>
        {user.username}
        {user.discriminator ? <span className={styles.muted}>#{user.discriminator}</span> : null}
      </h2>
      <p className={styles.muted}>{STATUS_LABELS[status]}</p>
      {user.custom_status ? <p>{user.custom_status}</p> : null}
      {activity ? (
        <p>
          <span aria-hidden="true">{activity.icon}</span> {activity.verb} <strong>{user.activity_name}</strong>
          {user.activity_detail ? <span className={styles.muted}> — {user.activity_detail}</span> : null}
        </p>
      ) : null}
      {user.bio ? (
        <section>
          <h3>À propos</h3>
          <p>{user.bio}</p>
        </section>
      ) : null}
      {since ? (
        <section>
          <h3>Membre depuis</h3>
          <p>{since}</p>
        </section>
      ) : null}
    </div>
  );
}
