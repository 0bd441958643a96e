import type { HTMLAttributes, ReactNode } from 'react';
import { BellOff, X } from 'lucide-react';
import type { ServerSummary } from '@/foundation/records';
import { isMenuKey, useLongPress } from '@/foundation/ui/ContextMenu';
import { serverInitial } from './railModel.pure';
import styles from './ServerRail.module.css';

export function RailButton({
  label,
  active = false,
  badge = null,
  onClick,
  children,
}: {
  label: string;
  active?: boolean;
  badge?: string | null;
  onClick(): void;
  children: ReactNode;
}) {
  return (
    <div className={styles.item}>
      <span className={active ? styles.pillTall : styles.pillNone} aria-hidden="true" />
      <button type="button" className={active ? `${styles.button} ${styles.buttonActive}` : styles.button} aria-label={label} title={label} onClick={onClick}>
        {children}
      </button>
      {badge ? <span className={styles.countBadge}>{badge}</span> : null}
    </div>
  );
}

export type IconDrag = Pick<HTMLAttributes<HTMLButtonElement>, 'draggable' | 'onDragStart' | 'onDragEnd' | 'onDragOver' | 'onDragLeave' | 'onDrop'>;

export function ServerIcon(props: {
  server: ServerSummary;
  current: boolean;
  unreadCount: number;
  muted: boolean;
  mentioned: boolean;
  dropTarget: boolean;
  drag: IconDrag;
  onOpen(): void;
  onHover(): void;
  onMenu(x: number, y: number): void;
  onRemoveFromFolder?: () => void;
}) {
  const { server, current, muted, mentioned } = props;
  const unread = props.unreadCount > 0;
  const longPress = useLongPress(props.onMenu);
  return (
    <div className={styles.item}>
      <span className={current ? styles.pillTall : unread ? styles.pillShort : styles.pillNone} aria-hidden="true" />
      <button
        type="button"
        className={[styles.server, current ? styles.serverCurrent : '', props.dropTarget ? styles.serverDropTarget : ''].join(' ')}
        aria-label={server.name}
        aria-current={current ? 'page' : undefined}
        title={server.name}
        onClick={props.onOpen}
        onMouseEnter={props.onHover}
        onContextMenu={(e) => {
          e.preventDefault();
          props.onMenu(e.clientX, e.clientY);
        }}
        onKeyDown={(e) => {
          if (!isMenuKey(e)) return;
          e.preventDefault();
          const r = e.currentTarget.getBoundingClientRect();
          props.onMenu(r.right, r.top);
        }}
        {...longPress}
        {...props.drag}
      >
        {server.icon ? <img src={server.icon} alt="" /> : <span>{serverInitial(server.name)}</span>}
      </button>
      {unread && !current && !muted ? <span className={styles.redDot} role="status" aria-label={`${props.unreadCount} messages non lus sur ${server.name}`} /> : null}
      {mentioned ? (
        <span className={styles.mention} role="status" aria-label={`Vous êtes mentionné sur ${server.name}`}>
          @
        </span>
      ) : null}
      {muted ? (
        <span className={styles.muted} role="img" aria-label="Serveur en sourdine">
          <BellOff size={10} aria-hidden="true" />
        </span>
      ) : null}
      {props.onRemoveFromFolder ? (
        <button type="button" className={styles.removeFromFolder} title="Retirer du dossier" aria-label="Retirer du dossier" onClick={props.onRemoveFromFolder}>
          <X size={10} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}
