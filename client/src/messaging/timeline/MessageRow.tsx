// One message of the timeline. Rows are memoised: they re-draw only when their own message or one
// of their display inputs changes, so the list's handlers and display object must stay stable.
import { memo, useEffect, useRef, useState } from 'react';
import { Bot, CornerUpLeft, File as FileIcon, MessagesSquare, Pencil, Pin, PinOff, Trash2 } from 'lucide-react';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { MessageBody } from '../MessageBody';
import { useRichContent } from '../markdown/context';
import { emojiAddress, type EmojiMap } from '../markdown/emoji.pure';
import { resolveUpload } from '../media/media.pure';
import type { Attachment, Message, Reaction } from './message';
import {
  countdownText,
  fileSizeText,
  fullTime,
  imageExpiryText,
  parseSticker,
  quoteText,
  reactionTitle,
  shortTime,
  videoExpiryText,
  type DisplaySettings,
} from './timeline.pure';
import styles from './timeline.module.css';

export type RowDensity = 'normal' | 'compact' | 'ultra-compact';

/** What every row reads besides its message; one object, stable while nothing in it changes. */
export interface RowDisplay {
  settings: DisplaySettings;
  density: RowDensity;
  emoji: EmojiMap | undefined;
  selfId: string | null;
  canManageMessages: boolean;
}

/** The row's actions; one object with stable members. Optional ones hide their entry. */
export interface RowActions {
  onReply?(message: Message): void;
  onEditMessage(message: Message): void;
  onDeleteMessage(message: Message): void;
  onPinMessage?(message: Message): void;
  /** With an emoji: that reaction's chip was pressed; without: the "+" chip (the palette). */
  onAddReaction(message: Message, emoji?: string): void;
  onOpenThread?(message: Message): void;
  jumpTo(messageId: string): void;
  openImages(urls: string[], start: number): void;
}

export interface MessageRowProps {
  message: Message;
  grouped: boolean;
  separator: string | null;
  divider: boolean;
  highlighted: boolean;
  editing: boolean;
  /** Drawn live (arrived while reading): enters with an animation. */
  live: boolean;
  /** Others' media behind the explicit-content cover until revealed. */
  hideMedia: boolean;
  display: RowDisplay;
  actions: RowActions;
}

export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const { message, grouped, separator, divider, highlighted, editing, live, display, actions } = props;
  const { settings, density } = display;
  const [revealed, setRevealed] = useState(false);
  // The toolbar is drawn only for the row under the pointer or the focus.
  const [active, setActive] = useState(false);
  const ultra = density === 'ultra-compact';
  const showAuthor = !grouped && !ultra;
  const ephemeral = message.expires_at !== null;
  const sticker = parseSticker(message.content);
  const own = message.author_id === display.selfId;
  const now = new Date();
  const classes = [
    styles.row,
    showAuthor && styles.ungrouped,
    density === 'compact' ? styles.compact : ultra ? styles.ultra : styles.normal,
    highlighted && styles.highlighted,
    editing && styles.editing,
    ephemeral && styles.ephemeral,
    live && styles.live,
  ];
  return (
    <div className={styles.item} data-message-id={message.id}>
      {separator && (
        <div className={styles.separator} role="separator" aria-label={separator} data-day-separator={separator}>
          {separator}
        </div>
      )}
      {divider && (
        <div className={styles.divider} role="separator" aria-label="Nouveaux messages">
          Nouveaux messages
        </div>
      )}
      <div
        id={`msg-${message.id}`}
        className={classes.filter(Boolean).join(' ')}
        data-grouped={grouped || undefined}
        onMouseEnter={() => setActive(true)}
        onMouseLeave={() => setActive(false)}
        onFocus={() => setActive(true)}
        onBlur={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setActive(false);
        }}
      >
        {!ultra && (
          <div className={styles.gutter}>
            {grouped ? (
              settings.showTimestamps !== 'never' && <span className={styles.hoverTime}>{shortTime(message.created_at, settings)}</span>
            ) : (
              <Avatar name={message.author_username} url={message.author_avatar} />
            )}
          </div>
        )}
        <div className={styles.body}>
          {showAuthor && (
            <div className={styles.authorLine}>
              <span className={styles.author}>{message.author_username}</span>
              {message.author_verified && (
                <span className={styles.verified} title="Utilisateur vérifié" aria-label="Utilisateur vérifié">
                  ✓
                </span>
              )}
              {message.author_is_bot && (
                <span className={styles.bot}>
                  <Bot size={10} aria-hidden />
                  BOT
                </span>
              )}
              {settings.showTimestamps !== 'never' && (
                <time className={`${styles.time} ${settings.showTimestamps === 'hover' ? styles.timeHover : ''}`} dateTime={message.created_at}>
                  {fullTime(message.created_at, settings, now)}
                </time>
              )}
              {message.expires_at && <Countdown expiresAt={message.expires_at} />}
            </div>
          )}
          {message.pinned && (
            <div className={styles.pinned}>
              <Pin size={12} aria-hidden />
              Épinglé
            </div>
          )}
          {message.reply_to && (
            <button type="button" className={styles.quote} onClick={() => actions.jumpTo(message.reply_to ?? '')}>
              <CornerUpLeft size={12} aria-hidden />
              {message.reply_to_username && <b>{message.reply_to_username}</b>}
              <span className={styles.quoteText}>{quoteText(message.reply_to_content)}</span>
            </button>
          )}
          {message.forward_from_id && <div className={styles.forward}>Transféré de @{message.forward_from_username || 'inconnu'}</div>}
          {sticker ? (
            <div className={styles.sticker}>
              {sticker.kind === 'emoji' ? sticker.emoji : <img src={sticker.url} alt={sticker.name} loading="lazy" decoding="async" />}
            </div>
          ) : (
            message.content && (
              <div>
                <MessageBody
                  content={message.content}
                  emoji={display.emoji}
                  linkPreview={settings.linkPreview && message.attachments.length === 0 && message.poll_id === null}
                />
                {message.edited_at && (
                  <button type="button" className={styles.edited} title="Voir l'historique des modifications">
                    (modifié)
                  </button>
                )}
                {grouped && message.expires_at && <Countdown expiresAt={message.expires_at} />}
              </div>
            )
          )}
          {message.attachments.length > 0 && (
            <Attachments attachments={message.attachments} hidden={props.hideMedia && !revealed} onReveal={() => setRevealed(true)} openImages={actions.openImages} />
          )}
          {message.reactions.length > 0 && <Reactions message={message} emoji={display.emoji} onAddReaction={actions.onAddReaction} />}
        </div>
        {active && !editing && <Toolbar message={message} own={own} canManage={display.canManageMessages} actions={actions} />}
      </div>
    </div>
  );
});

function Avatar({ name, url }: { name: string; url: string | null }) {
  return (
    <div className={styles.avatar} title={`Profil de ${name}`}>
      {url ? <img src={url} alt="" loading="lazy" decoding="async" /> : <span aria-hidden>{name.charAt(0).toUpperCase()}</span>}
    </div>
  );
}

function Countdown({ expiresAt }: { expiresAt: string }) {
  const end = Date.parse(expiresAt);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (now >= end) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [end, now]);
  return <span className={styles.countdown}>{countdownText(end, now)}</span>;
}

function Attachments(props: { attachments: Attachment[]; hidden: boolean; onReveal(): void; openImages(urls: string[], start: number): void }) {
  const { serviceOrigin } = useRichContent();
  const [now] = useState(() => Date.now());
  const images = props.attachments.filter((a) => a.content_type.startsWith('image/'));
  const imageUrls = images.map((a) => resolveUpload(a.url, serviceOrigin));
  return (
    <div className={styles.attachments}>
      {props.attachments.map((a) => {
        const url = resolveUpload(a.url, serviceOrigin);
        if (a.content_type.startsWith('image/')) {
          const index = images.indexOf(a);
          return (
            <div key={a.id} className={styles.media}>
              <button
                type="button"
                className={styles.imageButton}
                aria-label={a.filename}
                onClick={() => !props.hidden && props.openImages(imageUrls, index)}
                tabIndex={props.hidden ? -1 : 0}
              >
                <LazyImage src={url} alt={a.filename} blurred={props.hidden} />
              </button>
              {props.hidden && <RevealCover onReveal={props.onReveal} />}
              {a.expires_at && <span className={styles.expiry}>{imageExpiryText(a.expires_at, now)}</span>}
            </div>
          );
        }
        if (a.content_type.startsWith('video/')) {
          return (
            <div key={a.id}>
              <div className={styles.media}>
                <video className={`${styles.video} ${props.hidden ? styles.blurred : ''}`} src={url} controls preload="metadata" aria-label={a.filename} />
                {props.hidden && <RevealCover onReveal={props.onReveal} />}
              </div>
              {a.expires_at && <div className={styles.videoExpiry}>{videoExpiryText(a.expires_at, now)}</div>}
            </div>
          );
        }
        if (a.content_type.startsWith('audio/')) {
          return <audio key={a.id} className={styles.audio} src={url} controls preload="metadata" aria-label={a.filename} />;
        }
        return (
          // In the desktop host the page's click rule hands a new-window link to the system opener.
          <a key={a.id} className={styles.file} href={url} target="_blank" rel="noreferrer noopener" download={a.filename}>
            <FileIcon size={20} aria-hidden />
            <span className={styles.fileName}>{a.filename}</span>
            <span className={styles.fileSize}>{fileSizeText(a.size)}</span>
          </a>
        );
      })}
    </div>
  );
}

function LazyImage({ src, alt, blurred }: { src: string; alt: string; blurred: boolean }) {
  const [loaded, setLoaded] = useState(false);
  return (
    <img
      className={`${styles.image} ${loaded ? styles.loaded : ''} ${blurred ? styles.blurred : ''}`}
      src={src}
      alt={alt}
      loading="lazy"
      decoding="async"
      onLoad={() => setLoaded(true)}
    />
  );
}

function RevealCover({ onReveal }: { onReveal(): void }) {
  return (
    <button type="button" className={styles.cover} onClick={onReveal}>
      Contenu potentiellement explicite — cliquer pour afficher
    </button>
  );
}

function Reactions({ message, emoji, onAddReaction }: { message: Message; emoji: EmojiMap | undefined; onAddReaction: RowActions['onAddReaction'] }) {
  return (
    <div className={styles.reactions}>
      {message.reactions.map((r) => (
        <ReactionChip key={r.emoji} reaction={r} emoji={emoji} onPress={() => onAddReaction(message, r.emoji)} />
      ))}
      <button type="button" className={styles.chip} title="Ajouter une réaction" aria-label="Ajouter une réaction" onClick={() => onAddReaction(message)}>
        +
      </button>
    </div>
  );
}

function ReactionChip({ reaction, emoji, onPress }: { reaction: Reaction; emoji: EmojiMap | undefined; onPress(): void }) {
  const previous = useRef(reaction.count);
  const [bump, setBump] = useState(false);
  useEffect(() => {
    if (previous.current === reaction.count) return;
    previous.current = reaction.count;
    setBump(true);
    const timer = setTimeout(() => setBump(false), 200);
    return () => clearTimeout(timer);
  }, [reaction.count]);
  const custom = /^:[^:\s]+:$/.test(reaction.emoji) ? emojiAddress(emoji, reaction.emoji.slice(1, -1)) : null;
  const title = reactionTitle(reaction.count);
  return (
    <button type="button" className={`${styles.chip} ${reaction.me ? styles.chipMine : ''}`} title={title} aria-pressed={reaction.me} onClick={onPress}>
      {typeof custom === 'string' ? <img src={custom} alt={reaction.emoji} loading="lazy" /> : <span>{reaction.emoji}</span>}
      <span className={bump ? styles.bump : undefined}>{reaction.count}</span>
    </button>
  );
}

function Toolbar({ message, own, canManage, actions }: { message: Message; own: boolean; canManage: boolean; actions: RowActions }) {
  const system = message.type === 'system';
  const remove = async () => {
    const ok = await confirmDialog({ title: 'Supprimer le message', message: 'Voulez-vous vraiment supprimer ce message ?', danger: true, confirmLabel: 'Supprimer' });
    if (ok) actions.onDeleteMessage(message);
  };
  return (
    <div className={styles.toolbar} role="toolbar" aria-label="Actions du message">
      {actions.onReply && (
        <button type="button" title="Répondre" aria-label="Répondre" onClick={() => actions.onReply?.(message)}>
          <CornerUpLeft size={16} aria-hidden />
        </button>
      )}
      {actions.onOpenThread && (
        <button type="button" title="Fil" aria-label="Fil" onClick={() => actions.onOpenThread?.(message)}>
          <MessagesSquare size={16} aria-hidden />
        </button>
      )}
      {own && !system && (
        <button type="button" title="Modifier" aria-label="Modifier" onClick={() => actions.onEditMessage(message)}>
          <Pencil size={16} aria-hidden />
        </button>
      )}
      {actions.onPinMessage && (
        <button
          type="button"
          title={message.pinned ? 'Désépingler' : 'Épingler'}
          aria-label={message.pinned ? 'Désépingler' : 'Épingler'}
          onClick={() => actions.onPinMessage?.(message)}
        >
          {message.pinned ? <PinOff size={16} aria-hidden /> : <Pin size={16} aria-hidden />}
        </button>
      )}
      {(own || canManage) && (
        <button type="button" title="Supprimer" aria-label="Supprimer" onClick={() => void remove()}>
          <Trash2 size={16} aria-hidden />
        </button>
      )}
    </div>
  );
}
