import type { HTMLAttributes } from 'react';
import { Archive, ArchiveRestore, BellOff, Eye, EyeOff, GripVertical, Hash, Pencil, Settings } from 'lucide-react';
import type { Channel } from '@/foundation/records';
import { isMenuKey, menuPointFor, useLongPress } from '@/foundation/ui/ContextMenu';
import { countLabel } from '@/messaging';
import { CHANNEL_ICONS } from './channelKinds';
import { slowModeBadge } from './sidebarModel.pure';
import styles from './ChannelSidebar.module.css';

/** The event props that make a row a drag source and a drop target. */
export type RowDrag = Pick<HTMLAttributes<HTMLDivElement>, 'draggable' | 'onDragStart' | 'onDragEnd' | 'onDragOver' | 'onDragLeave' | 'onDrop'>;

export interface RowMarks {
  current: boolean;
  dim: boolean;
  admin: boolean;
  typing: boolean;
  draft: boolean;
  muted: boolean;
  mentioned: boolean;
  unread: number;
  dropLine: boolean;
}

export function ChannelRow({
  channel: c,
  marks,
  drag,
  onOpen,
  onMiddle,
  onMenu,
  onSettings,
  onArchive,
  onHide,
  onPrefetch,
}: {
  channel: Channel;
  marks: RowMarks;
  drag: RowDrag | null;
  onOpen(): void;
  onMiddle(): void;
  onMenu(x: number, y: number, touch: boolean): void;
  onSettings(): void;
  onArchive(): void;
  onHide(): void;
  onPrefetch(): void;
}) {
  const Icon = CHANNEL_ICONS[c.type] ?? Hash;
  const longPress = useLongPress((x, y) => onMenu(x, y, true));
  return (
    <div
      className={[
        styles.row,
        marks.current ? styles.current : '',
        marks.unread > 0 ? styles.unread : '',
        marks.dim ? styles.dim : '',
        marks.dropLine ? styles.dropLine : '',
      ].join(' ')}
      draggable={!!drag}
      {...(drag ?? {})}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(e.clientX, e.clientY, false);
      }}
      onMouseEnter={onPrefetch}
      {...longPress}
    >
      <button
        type="button"
        className={styles.rowMain}
        aria-current={marks.current ? 'page' : undefined}
        onClick={onOpen}
        onAuxClick={(e) => {
          if (e.button === 1) {
            e.preventDefault();
            onMiddle();
          }
        }}
        onMouseDown={(e) => e.button === 1 && e.preventDefault()}
        onKeyDown={(e) => {
          if (!isMenuKey(e)) return;
          e.preventDefault();
          const at = menuPointFor(e.currentTarget);
          onMenu(at.x, at.y, false);
        }}
      >
        <Icon size={16} aria-hidden="true" className={styles.icon} />
        <span className={styles.name}>{c.name}</span>
      </button>
      <span className={styles.marks}>
        {marks.typing ? (
          <span className={styles.typing} role="img" title="Quelqu'un écrit" aria-label="Quelqu'un écrit">
            <i />
            <i />
            <i />
          </span>
        ) : null}
        {marks.draft ? <Pencil size={12} role="img" aria-label="Brouillon en attente" /> : null}
        {c.slowmode_delay > 0 ? (
          <span className={styles.slow} title={`Mode lent: ${c.slowmode_delay}s`}>
            {slowModeBadge(c.slowmode_delay)}
          </span>
        ) : null}
        {marks.muted ? <BellOff size={12} role="img" className={styles.mutedMark} aria-label="Notifications désactivées" /> : null}
        {marks.mentioned ? (
          <span className={styles.mention} role="img" title="Vous êtes mentionné dans ce canal" aria-label="Vous êtes mentionné dans ce canal">
            @
          </span>
        ) : null}
        {marks.unread > 0 ? <span className={styles.count}>{countLabel(marks.unread)}</span> : null}
        {marks.admin ? (
          <span className={styles.handle} role="img" title="Réordonner" aria-label="Réordonner">
            <GripVertical size={12} aria-hidden="true" />
          </span>
        ) : null}
        <button type="button" className={styles.rowAction} aria-label={`Paramètres du canal ${c.name}`} title="Paramètres du canal" onClick={onSettings}>
          <Settings size={13} aria-hidden="true" />
        </button>
        {marks.admin ? (
          <button type="button" className={styles.rowAction} aria-label={`Archiver le canal ${c.name}`} title="Archiver" onClick={onArchive}>
            <Archive size={13} aria-hidden="true" />
          </button>
        ) : null}
        <button
          type="button"
          className={styles.rowAction}
          aria-label={c.hidden ? `Afficher le canal ${c.name}` : `Masquer le canal ${c.name}`}
          title={c.hidden ? 'Afficher' : 'Masquer'}
          onClick={onHide}
        >
          {c.hidden ? <Eye size={13} aria-hidden="true" /> : <EyeOff size={13} aria-hidden="true" />}
        </button>
      </span>
    </div>
  );
}

/** An archived channel: its name dimmed and a restore button. */
export function ArchivedRow({ channel: c, onRestore, onMenu }: { channel: Channel; onRestore(): void; onMenu(x: number, y: number): void }) {
  return (
    <div
      className={`${styles.row} ${styles.dim}`}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(e.clientX, e.clientY);
      }}
    >
      <Archive size={14} aria-hidden="true" />
      <span className={styles.name}>{c.name}</span>
      <button
        type="button"
        className={styles.restore}
        aria-label={`Restaurer le canal ${c.name}`}
        title="Restaurer"
        onClick={onRestore}
        onKeyDown={(e) => {
          if (!isMenuKey(e)) return;
          e.preventDefault();
          const at = menuPointFor(e.currentTarget);
          onMenu(at.x, at.y);
        }}
      >
        <ArchiveRestore size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
