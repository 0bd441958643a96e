// The channel's timeline: the loaded window drawn as a scrolling list that follows the bottom,
// counts what arrives while the reader is elsewhere, pages back on demand and jumps to a message.
// The unread snapshot is read when the list is created: the view marks the channel read only
// after the list has mounted.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type WheelEvent } from 'react';
import { useQuery } from '@tanstack/react-query';
import { AlertTriangle, ArrowDown, MessageCircle } from 'lucide-react';
import { readDensity } from '@/foundation/prefs/localPrefs';
import { useAuthStore } from '@/foundation/stores';
import { Spinner } from '@/foundation/ui/Spinner';
import { useRichContent } from '../markdown/context';
import type { EmojiMap } from '../markdown/emoji.pure';
import { Lightbox } from '../media/Lightbox';
import { resolveUpload } from '../media/media.pure';
import { useNotificationStores } from '../notifications/stores';
import type { Message } from './message';
import { expiredIds } from './messageStore.pure';
import { MessageRow, type RowDensity, type RowDisplay } from './MessageRow';
import { displaySettingsQuery, membersDetailedQuery, serverEmojisQuery } from './queries';
import { useChannelTyping, useChannelWindow, useMessageStore } from './stores';
import { useRowActions } from './useRowActions';
import {
  badgeText,
  DEFAULT_DISPLAY,
  firstArrivedSince,
  firstUnreadIndex,
  isGrouped,
  jumpLabel,
  liveRegionText,
  mediaHidden,
  separatorBefore,
  typingText,
} from './timeline.pure';
import styles from './timeline.module.css';

export interface MessageListProps {
  channelId: string;
  /** Empty for a direct conversation. */
  serverId: string;
  /** Loads one older page; answers whether anything was added. */
  onLoadMore?(): Promise<boolean>;
  /** Brings the window back to the live end (after trimming or a context window). */
  onJumpToLatest?(): Promise<void>;
  initialHighlightId?: string | null;
  loadError?: boolean;
  onRetryLoad?(): void;
  canManageMessages?: boolean;
  onDeleteMessage(message: Message): void;
  /** The edit box confirmed a changed text. */
  onEditMessage(message: Message, content: string): void;
  /** Adds the user's reaction (on) or removes it. */
  onAddReaction(message: Message, emoji: string, on: boolean): void;
  onPinMessage?(message: Message): void;
  onReply?(message: Message): void;
  onOpenThread?(message: Message): void;
  /** The message being edited in the composer: drawn with the hover tint and no toolbar. */
  editingId?: string | null;
}

const AT_BOTTOM_PX = 60;
const SHOW_JUMP_PX = 200;
const LOAD_OLDER_PX = 80;
const HIGHLIGHT_MS = 2000;
const JUMP_DELAY_MS = 300;
const PILL_MS = 1200;
const SWEEP_MS = 5000;
const PLACEHOLDER_MS = 400;
// Only the newest rows are drawn at first; more are drawn as the reader nears the top.
const FIRST_ROWS = 50;
const MORE_ROWS = 50;
const DRAW_MORE_PX = 1200;
const ROWS_AROUND_TARGET = 10;

// Offsets of channels left more than 200 px above their bottom (with the rows drawn then), for
// the life of the client.
const scrollMemory = new Map<string, { top: number; drawn: number }>();

const distanceFromBottom = (el: HTMLElement) => el.scrollHeight - el.scrollTop - el.clientHeight;

function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT';
}

export function MessageList(props: MessageListProps) {
  const { channelId, serverId, initialHighlightId = null } = props;
  const { messages, atLiveEnd, missed } = useChannelWindow(channelId);
  const typing = useChannelTyping(channelId);
  const store = useMessageStore();
  const { unread } = useNotificationStores();
  const selfId = useAuthStore((s) => s.user?.id ?? null);
  const { serviceOrigin, openImageViewer } = useRichContent();

  // Taken once, when the channel opens.
  const [opening] = useState(() => ({
    at: Date.now(),
    unread: unread.getState().counts[channelId] ?? 0,
    density: readDensity(),
    msgParam: typeof window === 'undefined' ? null : new URLSearchParams(window.location.search).get('msg'),
  }));
  const density: RowDensity = opening.density === 'compact' || opening.density === 'ultra-compact' ? opening.density : 'normal';

  const settingsQuery = useQuery(displaySettingsQuery());
  const settings = settingsQuery.data ?? DEFAULT_DISPLAY;
  const emojiQuery = useQuery({ ...serverEmojisQuery(serverId), enabled: serverId !== '' });
  const needsRoles = serverId !== '' && settings.explicitFilter === 'members_without_roles';
  const membersQuery = useQuery({ ...membersDetailedQuery(serverId), enabled: needsRoles });

  const emoji = useMemo<EmojiMap | undefined>(() => {
    if (!emojiQuery.data) return undefined;
    return Object.fromEntries(emojiQuery.data.map((e) => [e.name, resolveUpload(e.url, serviceOrigin)]));
  }, [emojiQuery.data, serviceOrigin]);
  const roleless = useMemo(() => (membersQuery.data ? new Set(membersQuery.data.filter((m) => m.roles.length === 0).map((m) => m.user_id)) : null), [membersQuery.data]);

  const canManageMessages = props.canManageMessages ?? false;

  const scroller = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  // Set while the list itself glides to the end, so that the frames on the way do not read as the
  // reader leaving the bottom.
  const following = useRef(false);
  const stopFollowing = () => {
    following.current = false;
  };
  const initialDone = useRef(false);
  // The first unread message, fixed at the initial positioning.
  const [frozenUnreadId, setFrozenUnreadId] = useState<string | null>(null);
  const [positioned, setPositioned] = useState(false);
  const lastSeenId = useRef<string | null>(null);
  const loadingOlder = useRef(false);
  const jumpedToHighlight = useRef(false);
  const [showJump, setShowJump] = useState(false);
  const [counter, setCounter] = useState(0);
  const [olderSpinner, setOlderSpinner] = useState(false);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [pill, setPill] = useState<string | null>(null);
  const [lightbox, setLightbox] = useState<{ urls: string[]; start: number } | null>(null);
  const [placeholderOver, setPlaceholderOver] = useState(false);
  const [drawn, setDrawn] = useState(() => Math.max(FIRST_ROWS, scrollMemory.get(channelId)?.drawn ?? 0));
  const pendingJump = useRef<string | null>(null);
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pillTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const firstUnreadId = positioned ? frozenUnreadId : (messages[firstUnreadIndex(messages.length, opening.unread)]?.id ?? null);

  // The rows drawn: the newest `drawn`, reaching back to the first unread and to a jump's target.
  const rowsTo = (id: string | null) => {
    const index = id ? messages.findIndex((m) => m.id === id) : -1;
    return index < 0 ? 0 : messages.length - index + ROWS_AROUND_TARGET;
  };
  const drawCount = Math.max(drawn, positioned ? 0 : rowsTo(firstUnreadId), rowsTo(initialHighlightId ?? opening.msgParam));
  const drawFrom = Math.max(0, messages.length - drawCount);

  const scrollToEnd = useCallback((smooth: boolean) => {
    const el = scroller.current;
    if (!el) return;
    if (smooth && typeof el.scrollTo === 'function') {
      following.current = true;
      el.scrollTo({ top: el.scrollHeight, behavior: 'smooth' });
    } else el.scrollTop = el.scrollHeight;
  }, []);

  const jumpTo = useCallback(
    (messageId: string): boolean => {
      const row = messageId ? document.getElementById(`msg-${messageId}`) : null;
      if (!row || !scroller.current?.contains(row)) {
        // A loaded message whose row is not drawn yet: drawn first, then jumped to.
        const list = store.getState().messagesByChannel[channelId] ?? [];
        const index = list.findIndex((m) => m.id === messageId);
        if (index < 0) return false;
        pendingJump.current = messageId;
        setDrawn((n) => Math.max(n, list.length - index + ROWS_AROUND_TARGET));
        return true;
      }
      row.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
      setHighlighted(messageId);
      clearTimeout(highlightTimer.current);
      highlightTimer.current = setTimeout(() => setHighlighted(null), HIGHLIGHT_MS);
      return true;
    },
    [store, channelId],
  );

  useLayoutEffect(() => {
    const target = pendingJump.current;
    if (!target || !document.getElementById(`msg-${target}`)) return;
    pendingJump.current = null;
    jumpTo(target);
  }, [drawCount, jumpTo]);

  // Initial position, then following the bottom and counting what is appended.
  useLayoutEffect(() => {
    const el = scroller.current;
    const last = messages[messages.length - 1];
    if (!el || !last) {
      lastSeenId.current = null;
      return;
    }
    if (!initialDone.current) {
      initialDone.current = true;
      lastSeenId.current = last.id;
      setFrozenUnreadId(firstUnreadId);
      setPositioned(true);
      const firstUnread = firstUnreadId ? document.getElementById(`msg-${firstUnreadId}`) : null;
      const remembered = scrollMemory.get(channelId);
      if (firstUnread && !initialHighlightId) {
        firstUnread.scrollIntoView?.({ block: 'center', behavior: 'instant' });
        const distance = distanceFromBottom(el);
        atBottom.current = distance < AT_BOTTOM_PX;
        setShowJump(distance > SHOW_JUMP_PX);
      } else if (remembered !== undefined && !initialHighlightId && opening.unread === 0) {
        el.scrollTop = remembered.top;
        atBottom.current = false;
        setShowJump(true);
      } else {
        scrollToEnd(false);
        atBottom.current = true;
      }
      return;
    }
    const previousLast = lastSeenId.current;
    lastSeenId.current = last.id;
    if (previousLast === last.id) return;
    const index = previousLast ? messages.findIndex((m) => m.id === previousLast) : -1;
    // Only messages after the previous end count; a replaced or emptied window does not.
    const appended = index >= 0 ? messages.length - 1 - index : 0;
    if (appended === 0) return;
    if (atBottom.current) {
      // A glide per message is pleasant; in a burst it would chase a moving end frame after frame.
      scrollToEnd(appended === 1 && !following.current);
      setCounter(0);
    } else {
      // The rows the reader is looking at stay drawn.
      setDrawn((n) => n + appended);
      setCounter((n) => n + appended);
    }
  }, [messages, channelId, initialHighlightId, opening.unread, scrollToEnd, firstUnreadId]);

  // The jump to the highlighted message (and the address's `msg`) happens once, when its row exists.
  const count = messages.length;
  useEffect(() => {
    const target = initialHighlightId ?? opening.msgParam;
    if (!target || jumpedToHighlight.current || count === 0) return;
    const timer = setTimeout(() => {
      if (jumpTo(target)) jumpedToHighlight.current = true;
    }, JUMP_DELAY_MS);
    return () => clearTimeout(timer);
  }, [count, initialHighlightId, opening.msgParam, jumpTo]);

  // Ephemeral messages leave at their time, announced or not.
  useEffect(() => {
    const timer = setInterval(() => {
      const list = store.getState().messagesByChannel[channelId] ?? [];
      for (const id of expiredIds(list, Date.now())) store.getState().deleteMessage(channelId, id);
    }, SWEEP_MS);
    return () => clearInterval(timer);
  }, [store, channelId]);

  useEffect(() => {
    const timer = setTimeout(() => setPlaceholderOver(true), PLACEHOLDER_MS);
    return () => {
      clearTimeout(timer);
      clearTimeout(highlightTimer.current);
      clearTimeout(pillTimer.current);
    };
  }, []);

  // The latest props, for handlers that must stay the same across drawings.
  const propsRef = useRef(props);
  const liveEndRef = useRef(atLiveEnd);
  const drawnRef = useRef(drawCount);
  useLayoutEffect(() => {
    propsRef.current = props;
    liveEndRef.current = atLiveEnd;
    drawnRef.current = drawCount;
  });

  // Rows that settle after drawing (sizes of off-screen rows, pictures) keep a reader at the bottom there.
  const content = useRef<HTMLDivElement>(null);
  const hasContent = messages.length > 0;
  useEffect(() => {
    const el = content.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (atBottom.current && scroller.current) scroller.current.scrollTop = scroller.current.scrollHeight;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [hasContent]);

  const loadOlder = useCallback(async () => {
    const el = scroller.current;
    const load = propsRef.current.onLoadMore;
    if (!el || !load || loadingOlder.current) return;
    loadingOlder.current = true;
    setOlderSpinner(true);
    // The first row under the top edge stays where the reader sees it.
    const anchor = [...el.querySelectorAll<HTMLElement>('[data-message-id]')].find((row) => row.offsetTop + row.offsetHeight > el.scrollTop);
    const anchorOffset = anchor ? anchor.offsetTop - el.scrollTop : 0;
    const height = el.scrollHeight;
    const oldest = store.getState().messagesByChannel[channelId]?.[0]?.id;
    let added = false;
    try {
      added = await load();
      const front = (store.getState().messagesByChannel[channelId] ?? []).findIndex((m) => m.id === oldest);
      if (front > 0) setDrawn((n) => n + front);
    } finally {
      loadingOlder.current = false;
      setOlderSpinner(false);
    }
    if (!added) return;
    requestAnimationFrame(() => {
      if (anchor && anchor.isConnected) el.scrollTop = anchor.offsetTop - anchorOffset;
      else el.scrollTop = el.scrollHeight - height;
    });
  }, [store, channelId]);

  // Near the top: draw more of the loaded rows, or once all are drawn, load an older page.
  const reachBack = useCallback(
    (el: HTMLDivElement) => {
      const loaded = store.getState().messagesByChannel[channelId]?.length ?? 0;
      if (drawnRef.current < loaded) {
        if (el.scrollTop < DRAW_MORE_PX) setDrawn(Math.min(loaded, drawnRef.current + MORE_ROWS));
      } else if (el.scrollTop < LOAD_OLDER_PX) void loadOlder();
    },
    [channelId, loadOlder, store],
  );

  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const distance = distanceFromBottom(el);
    if (distance < AT_BOTTOM_PX) following.current = false;
    atBottom.current = distance < AT_BOTTOM_PX || following.current;
    setShowJump(distance > SHOW_JUMP_PX && !following.current);
    if (distance < AT_BOTTOM_PX) setCounter(0);
    if (initialDone.current) {
      if (distance > SHOW_JUMP_PX) scrollMemory.set(channelId, { top: el.scrollTop, drawn: drawnRef.current });
      else scrollMemory.delete(channelId);
    }
    const top = el.getBoundingClientRect().top + 8;
    let label: string | null = null;
    for (const sep of el.querySelectorAll<HTMLElement>('[data-day-separator]')) {
      if (sep.getBoundingClientRect().top < top) label = sep.dataset.daySeparator ?? null;
      else break;
    }
    setPill(label);
    clearTimeout(pillTimer.current);
    pillTimer.current = setTimeout(() => setPill(null), PILL_MS);
    reachBack(el);
  }, [channelId, reachBack]);

  // At the very top the wheel moves nothing, so no scroll event comes: it asks for older rows itself.
  const onWheel = useCallback(
    (e: WheelEvent<HTMLDivElement>) => {
      following.current = false;
      const el = scroller.current;
      if (el && e.deltaY < 0 && el.scrollTop < LOAD_OLDER_PX) reachBack(el);
    },
    [reachBack],
  );

  const goToBottom = useCallback(async () => {
    const live = liveEndRef.current;
    const onJumpToLatest = propsRef.current.onJumpToLatest;
    setCounter(0);
    if (!live && onJumpToLatest) {
      await onJumpToLatest();
      requestAnimationFrame(() => scrollToEnd(false));
      return;
    }
    scrollToEnd(true);
  }, [scrollToEnd]);

  // Keyboard scrolling, window-wide, when the focus is not in a text field.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || isTextTarget(e.target) || isTextTarget(document.activeElement)) return;
      const el = scroller.current;
      if (!el || typeof el.scrollBy !== 'function') return;
      const page = el.clientHeight - 60;
      if (e.key !== 'End') following.current = false;
      if (e.key === 'End') void goToBottom();
      else if (e.key === 'Home') el.scrollTo({ top: 0, behavior: 'smooth' });
      else if (e.key === 'PageUp') el.scrollBy({ top: -page, behavior: 'smooth' });
      else if (e.key === 'PageDown') el.scrollBy({ top: page, behavior: 'smooth' });
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [goToBottom]);

  // The on-screen keyboard: a sudden shrink keeps a reader at the bottom there.
  useEffect(() => {
    const viewport = window.visualViewport;
    if (!viewport) return;
    let height = viewport.height;
    const onResize = () => {
      const shrunk = height - viewport.height > 50;
      height = viewport.height;
      if (shrunk && atBottom.current) requestAnimationFrame(() => scrollToEnd(false));
    };
    viewport.addEventListener('resize', onResize);
    return () => viewport.removeEventListener('resize', onResize);
  }, [scrollToEnd]);

  const touchStart = useRef<{ x: number; y: number } | null>(null);
  const onTouchStart = (e: React.TouchEvent) => {
    following.current = false;
    const t = e.touches[0];
    touchStart.current = t ? { x: t.clientX, y: t.clientY } : null;
  };
  const onTouchMove = (e: React.TouchEvent) => {
    const start = touchStart.current;
    const t = e.touches[0];
    if (!start || !t) return;
    const dy = Math.abs(t.clientY - start.y);
    const dx = Math.abs(t.clientX - start.x);
    if (dy > 24 && dy > 1.5 * dx && document.activeElement instanceof HTMLTextAreaElement) {
      document.activeElement.blur();
      touchStart.current = null;
    }
  };

  const find = useCallback((id: string) => store.getState().messagesByChannel[channelId]?.find((m) => m.id === id), [store, channelId]);
  const openImages = useCallback((urls: string[], start: number) => (openImageViewer ? openImageViewer(urls, start) : setLightbox({ urls, start })), [openImageViewer]);
  const rowActions = useRowActions(
    {
      serverId,
      channelId,
      canManageMessages,
      onDeleteMessage: props.onDeleteMessage,
      onEditMessage: props.onEditMessage,
      onAddReaction: props.onAddReaction,
      onPinMessage: props.onPinMessage,
      onReply: props.onReply,
      onOpenThread: props.onOpenThread,
    },
    { find, selfId, serviceOrigin, jumpTo, openImages },
  );
  const { actions, unavailable, canShare } = rowActions;
  const direct = serverId === '';
  const display = useMemo<RowDisplay>(
    () => ({ settings, density, emoji, selfId, canManageMessages, direct, canShare, unavailable, profiles: true, history: true }),
    [settings, density, emoji, selfId, canManageMessages, direct, canShare, unavailable],
  );

  const now = new Date();
  const arrivedId = opening.unread === 0 ? firstArrivedSince(messages, opening.at) : null;
  const dividerId = firstUnreadId ?? arrivedId;
  const typingNames = Object.values(typing);
  const shownCounter = counter + missed;

  let body: ReactNode;
  if (messages.length === 0 && props.loadError) {
    body = (
      <div className={styles.state} role="alert">
        <AlertTriangle size={32} aria-hidden />
        <strong>Impossible de charger les messages</strong>
        <span>Problème réseau ou serveur.</span>
        {props.onRetryLoad && (
          <button type="button" className={styles.retry} onClick={props.onRetryLoad}>
            Réessayer
          </button>
        )}
      </div>
    );
  } else if (messages.length === 0 && !placeholderOver) {
    body = (
      <div aria-hidden data-testid="timeline-placeholder">
        {[72, 45, 88, 60, 78].map((w) => (
          <div key={w} className={styles.placeholder}>
            <div className={styles.placeholderAvatar} />
            <div className={styles.placeholderBar} style={{ width: `${w}%` }} />
          </div>
        ))}
      </div>
    );
  } else if (messages.length === 0) {
    body = (
      <div className={styles.state}>
        <MessageCircle size={40} aria-hidden />
        <strong>Aucun message ici… pour l'instant.</strong>
        <span>Soyez le premier à envoyer un message !</span>
      </div>
    );
  }

  return (
    <div className={styles.frame}>
      <div
        ref={scroller}
        className={styles.scroller}
        onScroll={onScroll}
        onWheel={onWheel}
        onMouseDown={stopFollowing}
        onTouchStart={onTouchStart}
        onTouchMove={onTouchMove}
        onClick={(e) => {
          if (!(e.target as Element).closest('[data-picker]')) rowActions.closePickers();
        }}
        data-testid="timeline"
      >
        {body ?? (
          <div ref={content} role="log" aria-label="Messages" aria-live="off">
            {olderSpinner && (
              <div className={styles.loadingOlder}>
                <Spinner />
                Chargement des messages précédents
              </div>
            )}
            {messages.slice(drawFrom).map((m, i) => {
              const previous = messages[drawFrom + i - 1];
              return (
                <MessageRow
                  key={m.id}
                  message={m}
                  grouped={isGrouped(previous, m, settings.groupingMs)}
                  separator={separatorBefore(previous, m, now)}
                  divider={m.id === dividerId}
                  highlighted={m.id === highlighted}
                  editing={m.id === props.editingId || m.id === rowActions.editId}
                  live={positioned && Date.parse(m.created_at) >= opening.at}
                  hideMedia={mediaHidden(m, selfId, settings.explicitFilter, roleless)}
                  display={display}
                  actions={actions}
                  {...rowActions.rowState(m)}
                />
              );
            })}
          </div>
        )}
        {typingNames.length > 0 && (
          <div className={styles.typing}>
            <span className={styles.dots} aria-hidden>
              <i />
              <i />
              <i />
            </span>
            {typingText(typingNames)}
          </div>
        )}
      </div>
      {pill && <div className={styles.pill}>{pill}</div>}
      {(showJump || !atLiveEnd) && messages.length > 0 && (
        <button type="button" className={styles.jump} aria-label={jumpLabel(shownCounter)} title={jumpLabel(shownCounter)} onClick={() => void goToBottom()}>
          <ArrowDown size={20} aria-hidden />
          {shownCounter > 0 && <span className={styles.badge}>{badgeText(shownCounter)}</span>}
        </button>
      )}
      <div className={styles.srOnly} aria-live="polite">
        {liveRegionText(shownCounter)}
      </div>
      {rowActions.overlays}
      {lightbox && <Lightbox urls={lightbox.urls} start={lightbox.start} onClose={() => setLightbox(null)} />}
    </div>
  );
}
