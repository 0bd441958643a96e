// One message of the timeline. Rows are memoised: they re-draw only when their own message or one
// of their display inputs changes, so the list's handlers and display object must stay stable.
import { memo, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type TouchEvent } from 'react';
import {
  AlarmClock,
  Bookmark,
  Bot,
  Copy,
  CornerUpLeft,
  File as FileIcon,
  Flag,
  Forward,
  Languages,
  Loader2,
  Link as LinkIcon,
  MessagesSquare,
  Pencil,
  Pin,
  PinOff,
  SmilePlus,
  Trash2,
} from 'lucide-react';
import { wrapSelection, type Edit } from '../composer/formatting.pure';
import { MessageBody } from '../MessageBody';
import { useRichContent } from '../markdown/context';
import { emojiAddress, type EmojiMap } from '../markdown/emoji.pure';
import { resolveUpload } from '../media/media.pure';
import { actionLabel, actionsFor, type ActionId } from './actions.pure';
import type { Attachment, Message, Reaction } from './message';
import { DOUBLE_TAP_EMOJI, editRows, isDoubleTap, swipeOffset, swipeReplies, type Tap } from './rowActions.pure';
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
  /** A direct conversation: no server. */
  direct: boolean;
  canShare: boolean;
  /** Actions whose screens are not available here. */
  unavailable: ReadonlySet<ActionId>;
  /** The author's profile and menu can be opened. */
  profiles: boolean;
  /** "(modifié)" opens the edit history. */
  history: boolean;
}

export interface Point {
  x: number;
  y: number;
}

/** The row's actions; one object with stable members. Optional ones hide their entry. */
export interface RowActions {
  hasReply: boolean;
  hasThread: boolean;
  hasPin: boolean;
  /** A toolbar or menu entry. `at` is where it was chosen, for what opens beside it. */
  run(id: ActionId, message: Message, at: DOMRect | null): void;
  /** A chip or a picker's emoji: 'toggle' removes the user's reaction when there is one. */
  react(message: Message, emoji: string, mode: 'toggle' | 'add'): void;
  openPalette(message: Message, at: DOMRect): void;
  openMenu(message: Message, at: Point): void;
  openDoubleClickBar(message: Message, at: Point): void;
  showReactors(message: Message, emoji: string, at: Point): void;
  hideReactors(): void;
  /** The edit box's text; the list decides whether anything is sent. */
  finishEdit(message: Message, draft: string | null): void;
  hideTranslation(messageId: string): void;
  openHistory(message: Message): void;
  openProfile(message: Message, at: Point): void;
  openAuthorMenu(message: Message, at: Point): void;
  jumpTo(messageId: string): void;
  openImages(urls: string[], start: number): void;
}

export interface MessageRowProps {
  message: Message;
  grouped: boolean;
  separator: string | null;
  divider: boolean;
  highlighted: boolean;
  /** Drawn with the hover tint and no toolbar (edited here or in the composer). */
  editing: boolean;
  /** The edit box replaces the content. */
  editBox: boolean;
  /** Drawn live (arrived while reading): enters with an animation. */
  live: boolean;
  /** Others' media behind the explicit-content cover until revealed. */
  hideMedia: boolean;
  /** The emoji whose chip bounces now, with a number that changes on every toggle. */
  bounce: { emoji: string; n: number } | null;
  translation: string | null;
  translating: boolean;
  display: RowDisplay;
  actions: RowActions;
}

const REACTORS_DELAY_MS = 300;
const CHIP_HOLD_MS = 450;
const LONG_PRESS_MS = 500;

export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const { message, grouped, separator, divider, highlighted, editing, live, display, actions } = props;
  const { settings, density } = display;
  const [revealed, setRevealed] = useState(false);
  // The toolbar is drawn only for the row under the pointer or the focus.
  const [active, setActive] = useState(false);
  const touch = useRowTouch(message, actions);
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
  const profile = (e: MouseEvent) => {
    if (!display.profiles) return;
    e.stopPropagation();
    actions.openProfile(message, { x: e.clientX, y: e.clientY });
  };
  const authorMenu = (e: MouseEvent) => {
    if (!display.profiles) return;
    e.preventDefault();
    e.stopPropagation();
    actions.openAuthorMenu(message, { x: e.clientX, y: e.clientY });
  };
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
        style={touch.offset ? { transform: `translateX(${touch.offset}px)`, transition: 'none' } : undefined}
        data-grouped={grouped || undefined}
        onMouseEnter={() => setActive(true)}
        onMouseLeave={() => setActive(false)}
        onFocus={() => setActive(true)}
        onBlur={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setActive(false);
        }}
        onContextMenu={(e) => {
          if (props.editBox) return;
          e.preventDefault();
          actions.openMenu(message, { x: e.clientX, y: e.clientY });
        }}
        onDoubleClick={(e) => {
          if (props.editBox || (e.target as Element).closest('button, a, input, textarea, video, audio')) return;
          actions.openDoubleClickBar(message, { x: e.clientX, y: e.clientY });
        }}
        {...touch.handlers}
      >
        {!ultra && (
          <div className={styles.gutter}>
            {grouped ? (
              settings.showTimestamps !== 'never' && <span className={styles.hoverTime}>{shortTime(message.created_at, settings)}</span>
            ) : (
              <Avatar name={message.author_username} url={message.author_avatar} interactive={display.profiles} onClick={profile} onContextMenu={authorMenu} />
            )}
          </div>
        )}
        <div className={styles.body}>
          {showAuthor && (
            <div className={styles.authorLine}>
              {display.profiles ? (
                <button type="button" className={`${styles.author} ${styles.authorButton}`} onClick={profile} onContextMenu={authorMenu}>
                  {message.author_username}
                </button>
              ) : (
                <span className={styles.author}>{message.author_username}</span>
              )}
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
          {props.editBox ? (
            <EditBox initial={message.content ?? ''} onDone={(draft) => actions.finishEdit(message, draft)} />
          ) : sticker ? (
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
                  <button
                    type="button"
                    className={styles.edited}
                    title="Voir l'historique des modifications"
                    onClick={() => display.history && actions.openHistory(message)}
                  >
                    (modifié)
                  </button>
                )}
                {grouped && message.expires_at && <Countdown expiresAt={message.expires_at} />}
                {props.translation !== null && (
                  <div className={styles.translation}>
                    <div className={styles.translationHead}>
                      <span>Traduction :</span>
                      <button type="button" aria-label="Masquer la traduction" title="Masquer la traduction" onClick={() => actions.hideTranslation(message.id)}>
                        ✕
                      </button>
                    </div>
                    <p>{props.translation}</p>
                  </div>
                )}
              </div>
            )
          )}
          {message.attachments.length > 0 && (
            <Attachments attachments={message.attachments} hidden={props.hideMedia && !revealed} onReveal={() => setRevealed(true)} openImages={actions.openImages} />
          )}
          {message.reactions.length > 0 && <Reactions message={message} emoji={display.emoji} bounce={props.bounce} actions={actions} />}
        </div>
        {active && !editing && (
          <Toolbar message={message} own={own} display={display} actions={actions} translated={props.translation !== null} translating={props.translating} />
        )}
      </div>
    </div>
  );
});

/** Long press for the menu, swipe right to reply, double tap for ❤️. */
function useRowTouch(message: Message, actions: RowActions) {
  const start = useRef<{ x: number; y: number } | null>(null);
  const last = useRef<{ x: number; y: number }>({ x: 0, y: 0 });
  const hold = useRef<number | null>(null);
  const held = useRef(false);
  const lastTap = useRef<Tap | null>(null);
  const [offset, setOffset] = useState(0);
  const cancelHold = () => {
    if (hold.current !== null) window.clearTimeout(hold.current);
    hold.current = null;
  };
  useEffect(() => cancelHold, []);
  const handlers = {
    onTouchStart: (e: TouchEvent) => {
      const t = e.touches[0];
      cancelHold();
      start.current = null;
      // A touch on a chip is the chip's own (a tap toggles, a hold shows who reacted).
      if (!t || e.touches.length > 1 || (e.target as Element).closest('[data-reaction-chip]')) return;
      start.current = { x: t.clientX, y: t.clientY };
      last.current = { x: t.clientX, y: t.clientY };
      held.current = false;
      hold.current = window.setTimeout(() => {
        hold.current = null;
        held.current = true;
        navigator.vibrate?.(20);
        actions.openMenu(message, last.current);
      }, LONG_PRESS_MS);
    },
    onTouchMove: (e: TouchEvent) => {
      const t = e.touches[0];
      const s = start.current;
      if (!t || !s) return;
      last.current = { x: t.clientX, y: t.clientY };
      cancelHold();
      if (actions.hasReply) setOffset(swipeOffset(t.clientX - s.x, t.clientY - s.y) ?? 0);
    },
    onTouchEnd: (e: TouchEvent) => {
      cancelHold();
      const t = e.changedTouches[0];
      const s = start.current;
      start.current = null;
      setOffset(0);
      if (!t || !s || held.current) return;
      const dx = t.clientX - s.x;
      const dy = t.clientY - s.y;
      if (actions.hasReply && swipeReplies(dx, dy)) {
        navigator.vibrate?.(30);
        actions.run('reply', message, null);
        lastTap.current = null;
        return;
      }
      const moved = Math.hypot(dx, dy);
      const tap = { messageId: message.id, at: Date.now() };
      if (isDoubleTap(lastTap.current, tap, moved)) {
        lastTap.current = null;
        navigator.vibrate?.(15);
        actions.react(message, DOUBLE_TAP_EMOJI, 'toggle');
        return;
      }
      lastTap.current = moved < 10 ? tap : null;
    },
    onTouchCancel: () => {
      cancelHold();
      start.current = null;
      setOffset(0);
    },
  };
  return { handlers, offset };
}

const ICONS: Record<ActionId, typeof Pin> = {
  react: SmilePlus,
  save: Bookmark,
  copyMarkdown: Copy,
  copyText: Copy,
  copyLink: LinkIcon,
  share: LinkIcon,
  copyId: Copy,
  forward: Forward,
  reply: CornerUpLeft,
  thread: MessagesSquare,
  pin: Pin,
  edit: Pencil,
  translate: Languages,
  remind: AlarmClock,
  report: Flag,
  delete: Trash2,
};

function Toolbar(props: { message: Message; own: boolean; display: RowDisplay; actions: RowActions; translated: boolean; translating: boolean }) {
  const { message, own, display, actions } = props;
  const { toolbar } = actionsFor({
    own,
    canManageMessages: display.canManageMessages,
    direct: display.direct,
    hasReply: actions.hasReply,
    hasThread: actions.hasThread,
    hasPin: actions.hasPin,
    canShare: display.canShare,
    hasContent: Boolean(message.content),
    system: message.type === 'system',
  });
  const state = { pinned: message.pinned, translated: props.translated };
  return (
    <div className={styles.toolbar} role="toolbar" aria-label="Actions du message" data-picker>
      {toolbar
        .filter((id) => !display.unavailable.has(id))
        .map((id) => {
          const label = actionLabel(id, 'toolbar', state);
          const Icon = id === 'pin' && message.pinned ? PinOff : ICONS[id];
          const busy = id === 'translate' && props.translating;
          return (
            <button
              key={id}
              type="button"
              title={label}
              aria-label={label}
              aria-busy={busy || undefined}
              className={id === 'delete' ? styles.danger : undefined}
              onClick={(e) => actions.run(id, message, e.currentTarget.getBoundingClientRect())}
            >
              {busy ? <Loader2 size={16} className={styles.spin} aria-hidden /> : <Icon size={16} aria-hidden />}
            </button>
          );
        })}
    </div>
  );
}

const SHORTCUTS: Record<string, [string, string]> = { b: ['**', '**'], i: ['*', '*'], u: ['__', '__'] };

function EditBox({ initial, onDone }: { initial: string; onDone(draft: string | null): void }) {
  const [text, setText] = useState(initial);
  const area = useRef<HTMLTextAreaElement>(null);
  const pending = useRef<Edit | null>(null);
  useEffect(() => {
    const el = area.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  useEffect(() => {
    const edit = pending.current;
    const el = area.current;
    if (!edit || !el) return;
    pending.current = null;
    el.setSelectionRange(edit.selectionStart, edit.selectionEnd);
  }, [text]);
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing) return;
    const el = e.currentTarget;
    const key = e.key.toLowerCase();
    const wrap = (e.ctrlKey || e.metaKey) && !e.altKey ? (e.shiftKey ? (key === 'x' ? (['~~', '~~'] as const) : null) : SHORTCUTS[key]) : null;
    if (wrap) {
      e.preventDefault();
      const edit = wrapSelection(text, el.selectionStart, el.selectionEnd, wrap[0], wrap[1]);
      pending.current = edit;
      setText(edit.text);
    } else if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      onDone(text);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onDone(null);
    }
  };
  return (
    <div className={styles.editBox}>
      <textarea ref={area} aria-label="Modifier le message" rows={editRows(text)} value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKeyDown} />
      <div className={styles.editFoot}>
        <span>Entrée pour confirmer · Échap pour annuler</span>
        <button type="button" onClick={() => onDone(null)}>
          Annuler
        </button>
        <button type="button" className={styles.editSave} onClick={() => onDone(text)}>
          Enregistrer
        </button>
      </div>
    </div>
  );
}

function Avatar(props: { name: string; url: string | null; interactive: boolean; onClick(e: MouseEvent): void; onContextMenu(e: MouseEvent): void }) {
  const face = props.url ? <img src={props.url} alt="" loading="lazy" decoding="async" /> : <span aria-hidden>{props.name.charAt(0).toUpperCase()}</span>;
  const title = `Profil de ${props.name}`;
  if (!props.interactive) {
    return (
      <div className={styles.avatar} title={title}>
        {face}
      </div>
    );
  }
  return (
    <button type="button" className={styles.avatar} title={title} aria-label={title} onClick={props.onClick} onContextMenu={props.onContextMenu}>
      {face}
    </button>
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

function Reactions(props: { message: Message; emoji: EmojiMap | undefined; bounce: MessageRowProps['bounce']; actions: RowActions }) {
  const { message, actions } = props;
  return (
    <div className={styles.reactions}>
      {message.reactions.map((r) => (
        <ReactionChip
          key={r.emoji}
          message={message}
          reaction={r}
          emoji={props.emoji}
          bounce={props.bounce?.emoji === r.emoji ? props.bounce.n : null}
          actions={actions}
        />
      ))}
      <button
        type="button"
        className={styles.chip}
        title="Ajouter une réaction"
        aria-label="Ajouter une réaction"
        data-picker
        onClick={(e) => actions.openPalette(message, e.currentTarget.getBoundingClientRect())}
      >
        +
      </button>
    </div>
  );
}

function ReactionChip(props: { message: Message; reaction: Reaction; emoji: EmojiMap | undefined; bounce: number | null; actions: RowActions }) {
  const { message, reaction, actions } = props;
  const previous = useRef(reaction.count);
  const [bump, setBump] = useState(false);
  const timer = useRef<number | null>(null);
  // Set when a touch hold showed who reacted: the tap that ends the hold does not toggle.
  const held = useRef(false);
  // A touch is followed by emulated mouse events, which must not start the hover delay too.
  const touchedAt = useRef(0);
  useEffect(() => {
    if (previous.current === reaction.count) return;
    previous.current = reaction.count;
    setBump(true);
    const t = setTimeout(() => setBump(false), 200);
    return () => clearTimeout(t);
  }, [reaction.count]);
  const cancel = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  const later = (ms: number, at: Point, touch: boolean) => {
    cancel();
    timer.current = window.setTimeout(() => {
      timer.current = null;
      if (touch) {
        held.current = true;
        navigator.vibrate?.(15);
      }
      actions.showReactors(message, reaction.emoji, at);
    }, ms);
  };
  const custom = /^:[^:\s]+:$/.test(reaction.emoji) ? emojiAddress(props.emoji, reaction.emoji.slice(1, -1)) : null;
  const title = reactionTitle(reaction.count);
  return (
    <button
      type="button"
      className={`${styles.chip} ${reaction.me ? styles.chipMine : ''}`}
      title={title}
      aria-pressed={reaction.me}
      data-reaction-chip
      data-picker
      onClick={() => {
        if (held.current) {
          held.current = false;
          return;
        }
        actions.react(message, reaction.emoji, 'toggle');
      }}
      onMouseEnter={(e) => {
        if (Date.now() - touchedAt.current > 1000) later(REACTORS_DELAY_MS, { x: e.clientX, y: e.clientY }, false);
      }}
      onMouseLeave={() => {
        cancel();
        actions.hideReactors();
      }}
      onTouchStart={(e) => {
        const t = e.touches[0];
        held.current = false;
        touchedAt.current = Date.now();
        if (t) later(CHIP_HOLD_MS, { x: t.clientX, y: t.clientY }, true);
      }}
      onTouchMove={cancel}
      onTouchEnd={cancel}
      onTouchCancel={cancel}
    >
      {/* A new key per toggle plays the bounce (300 ms) once more. */}
      <span key={props.bounce ?? 'still'} className={props.bounce !== null ? styles.bounce : undefined} data-bounce={props.bounce !== null || undefined}>
        {typeof custom === 'string' ? <img src={custom} alt={reaction.emoji} loading="lazy" /> : reaction.emoji}
      </span>
      <span className={bump ? styles.bump : undefined}>{reaction.count}</span>
    </button>
  );
}
