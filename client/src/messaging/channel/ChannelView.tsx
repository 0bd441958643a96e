import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Navigate, useNavigate } from 'react-router';
import { toast } from 'sonner';
import { X } from 'lucide-react';
import { computeRights } from '@/community';
import { KEYS, readChannelTab, writeChannelTab, writeQuietly, type ChannelTab } from '@/foundation/prefs/localPrefs';
import { qk } from '@/foundation/query/keys';
import { serverQuery } from '@/foundation/servers/queries';
import { useAuthStore, useFoundationStores, useTypingStore } from '@/foundation/stores';
import type { Channel, ServerDetail } from '@/foundation/records';
import { Spinner } from '@/foundation/ui/Spinner';
import { TabButtons, tabPanelProps } from '@/foundation/ui/TabButtons';
import { useWindowEvent } from '@/foundation/ui/useWindowEvent';
import { useNotificationStores } from '../notifications/stores';
import { MessageList } from '../timeline/MessageList';
import { useMessageStore } from '../timeline/stores';
import { usePin, useReaction } from '../timeline/mutations';
import { useChannelTimeline } from '../timeline/useChannelTimeline';
import { ChannelHeader } from './ChannelHeader';
import {
  ANNOUNCEMENT_NOTICE,
  channelTitle,
  closedPanels,
  composerBlocked,
  composerPlaceholder,
  exportFile,
  isCloseSwipe,
  shownPanel,
  timeoutLine,
  titleAfterChannel,
  togglePanel,
  typingLine,
  type PanelAction,
  type Panels,
} from './channelView.pure';
import { registerChannelEvents } from './events';
import { Composer } from '../composer/Composer';
import type { ComposerAttachment } from '../composer/attachments';
import { NARROW_BREAKPOINT_PX, useNarrow } from '@/foundation/ui/useNarrow';
import { MembersPanel } from './MembersPanel';
import { useMessageActions, useSendMessage } from './mutations';
import { PinnedPanel } from './PinnedPanel';
import { VerificationGate, WelcomeScreen } from './ServerScreens';
import styles from './channel.module.css';

export interface ChannelViewProps {
  serverId: string;
  /** The route's channel, or the split pane's forced one; null on a bare server address. */
  channelId: string | null;
  highlight: string | null;
  /** Shown beside the main pane: no title, no remembered channel, its own close and swap. */
  split: boolean;
  sidebarOpen: boolean;
  onOpenSidebar(): void;
  onOpenSplit?(channelId: string): void;
  /** Present when the main pane shows another channel. */
  onSwap?(): void;
  onCloseSplit?(): void;
  /** The header's button replaces the layout's own on narrow screens; answers the release. */
  claimNavigationButton?(): () => void;
}

/** A server's channel screen: the rules gate, the landing choice, then the view of the channel's kind. */
export function ChannelView(props: ChannelViewProps) {
  const { serverId, channelId, split } = props;
  const detail = useQuery(serverQuery(serverId));
  if (!serverId) return null;
  const data = detail.data;
  if (data?.server.verification_enabled && data.member && data.member.verified_at === null) return <VerificationGate detail={data} />;
  if (!channelId) {
    // The shell has sent a server with a text channel on to it; a server that cannot be loaded
    // keeps the spinner.
    if (!data) return <Spinner />;
    return <WelcomeScreen detail={data} />;
  }
  const channel = data?.channels.find((c) => c.id === channelId);
  // A channel that vanished (deleted, or access lost) sends the viewer back to the server.
  if (data && !channel && !split) return <Navigate to={`/servers/${serverId}`} replace />;
  if (channel && channel.type !== 'text' && channel.type !== 'announcement') return <OtherKind channel={channel} />;
  return <TextChannel key={channelId} {...props} channelId={channelId} detail={data} channel={channel} />;
}

const KIND_LABEL: Record<string, string> = { forum: 'forum', voice: 'vocal', video: 'vidéo', stage: 'conférence' };

/** Forum, voice, video and stage channels get their own screens later; until then they say so. */
function OtherKind({ channel }: { channel: Channel }) {
  return (
    <div className={styles.other}>
      <h1>{channel.name}</h1>
      <p className={styles.muted}>La vue des canaux de type {KIND_LABEL[channel.type] ?? channel.type} n'est pas encore disponible.</p>
    </div>
  );
}

const TABS = [
  ['Messages', 'Messages'],
  ['Tâches', 'Tâches'],
] as const;

interface ReplyTarget {
  id: string;
  author_username: string;
  content: string | null;
}

function TextChannel(props: ChannelViewProps & { channelId: string; detail: ServerDetail | undefined; channel: Channel | undefined }) {
  const { serverId, channelId, detail, channel, split, highlight } = props;
  const narrow = useNarrow();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const { gateway } = useFoundationStores();
  const { unread } = useNotificationStores();
  const messages = useMessageStore();
  const timeline = useChannelTimeline(serverId, channelId, highlight);
  const selfId = useAuthStore((s) => s.user?.id ?? null);
  const rights = computeRights(detail, selfId);
  const [tab, setTab] = useState<ChannelTab>(() => readChannelTab(channelId));
  const [replyTo, setReplyTo] = useState<ReplyTarget | null>(null);
  const [countdown, setCountdown] = useState(0);
  const [timeoutEnd, setTimeoutEnd] = useState<Date | null>(null);
  const [panels, setPanels] = useState<Panels>(() => closedPanels(window.innerWidth >= NARROW_BREAKPOINT_PX));
  const [notifOpen, setNotifOpen] = useState(false);
  const idBase = `lw-channel-${split ? 'split' : 'main'}`;
  const channelName = channel?.name ?? null;
  const serverName = detail?.name ?? '';

  const act = useCallback((action: PanelAction) => setPanels((p) => togglePanel(p, action)), []);

  // Subscribed now and again on every reconnection.
  useEffect(() => {
    const g = gateway.getState();
    g.subscribeChannel(channelId);
    return g.onOpen(() => gateway.getState().subscribeChannel(channelId));
  }, [gateway, channelId]);

  useEffect(
    () =>
      registerChannelEvents(gateway.getState().on, {
        serverId,
        channelId,
        setTimeoutEnd,
        clearChannel: (id) => messages.getState().clearChannel(id),
        toast: (text) => toast(text),
      }),
    [gateway, serverId, channelId, messages],
  );

  // Runs after the list below has mounted (children's effects come first), so its unread snapshot
  // is taken before the count goes.
  useEffect(() => {
    // The mentions are asked again only once the server has the read, or they would come back.
    const mark = () =>
      void unread
        .getState()
        .markRead(channelId, serverId)
        .then(() => queryClient.invalidateQueries({ queryKey: qk.userMentions() }));
    mark();
    window.addEventListener('focus', mark);
    return () => window.removeEventListener('focus', mark);
  }, [unread, queryClient, channelId, serverId]);

  useEffect(() => {
    if (split || !channelName) return;
    document.title = channelTitle(document.title, channelName, serverName);
    return () => {
      document.title = titleAfterChannel(document.title);
    };
  }, [split, channelName, serverName]);

  useEffect(() => {
    if (!split && channel) writeQuietly(KEYS.lastChannelPrefix + serverId, channelId);
  }, [split, channel, serverId, channelId]);

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = window.setTimeout(() => setCountdown((n) => Math.max(0, n - 1)), 1000);
    return () => window.clearTimeout(timer);
  }, [countdown]);

  useWindowEvent('lumenwick:toggle-search', () => act('search'));

  const asideRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const shown = shownPanel(panels);
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]')) return;
      const target = e.target as HTMLElement | null;
      // Each pane answers for itself; a key pressed with nothing focused is the main pane's.
      const loose = target === document.body || target === document.documentElement;
      if (!target || !(rootRef.current?.contains(target) || (loose && !split))) return;
      if (!asideRef.current?.contains(target)) {
        // Outside the panel a text field keeps its own Escape (the composer's reply, for one).
        if (target?.matches('input, textarea, [contenteditable="true"]')) return;
      } else if (target.matches('input, textarea')) {
        target.blur();
        e.stopPropagation();
        return;
      }
      e.stopPropagation();
      act('close');
    };
    // Before the layout's own Escape, which would close the split pane.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [shown, act, split]);

  const touch = useRef<{ x: number; y: number } | null>(null);

  const send = useSendMessage(serverId, channelId, channel?.slowmode_delay ?? 0, setCountdown);
  const actions = useMessageActions(serverId, channelId);
  const react = useReaction(serverId, channelId);
  const pin = usePin(serverId, channelId);
  const timedOut = timeoutEnd !== null;
  const onSend = (text: string, reply: string | null, files: ComposerAttachment[] | undefined, lifetime: number | undefined) => {
    setReplyTo(null);
    send.mutate({ text, replyTo: reply, files: files ?? [], lifetimeSeconds: lifetime ?? null });
  };

  const typing = useTypingStore((s) => s.typing[channelId]);
  const typingText = typingLine(Object.values(typing ?? {}));

  const onExport = () => {
    const file = exportFile(channelName ?? channelId, messages.getState().messagesByChannel[channelId] ?? [], new Date());
    if (!file) {
      toast('Aucun message à exporter');
      return;
    }
    const url = URL.createObjectURL(new Blob([file.text], { type: 'text/plain;charset=utf-8' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = file.name;
    a.click();
    window.setTimeout(() => URL.revokeObjectURL(url), 0);
    toast.success(`${file.count} messages exportés`);
  };

  const selectTab = (next: ChannelTab) => {
    setTab(next);
    writeChannelTab(channelId, next);
  };

  const blocked = composerBlocked(channel?.type, rights.canPost);
  const name = channelName ?? '...';

  let side: ReactNode = null;
  if (shown === 'pinned') side = <PinnedPanel serverId={serverId} channelId={channelId} channelName={name} onClose={() => act('pinned')} />;
  else if (shown === 'members') side = <MembersPanel serverId={serverId} selfId={selfId} viewerOwns={rights.isOwner} />;
  else if (shown === 'search') side = <Placeholder label="Recherche" text="La recherche dans le canal arrive bientôt." />;
  else if (shown) side = <Placeholder label="Fils de discussion" text="Les fils de discussion arrivent bientôt." />;

  return (
    <div ref={rootRef} className={split ? `${styles.view} ${styles.viewSplit}` : styles.view}>
      <ChannelHeader
        channel={channel}
        channelId={channelId}
        narrow={narrow}
        split={split}
        panels={panels}
        notifOpen={notifOpen}
        sidebarOpen={props.sidebarOpen}
        onOpenSidebar={props.onOpenSidebar}
        onToggle={act}
        onToggleNotif={setNotifOpen}
        onExport={onExport}
        onOpenSplit={props.onOpenSplit ? () => props.onOpenSplit?.(channelId) : undefined}
        onSwap={props.onSwap}
        onCloseSplit={props.onCloseSplit}
        claimNavigationButton={props.claimNavigationButton}
      />
      <div className={styles.tabs} role="tablist" aria-label="Vue du canal" onKeyDown={(e) => tabKeys(e, tab, selectTab, idBase)}>
        <TabButtons tabs={TABS} current={tab} idBase={idBase} onSelect={selectTab} className={styles.tab} activeClassName={`${styles.tab} ${styles.tabActive}`} />
      </div>
      <div className={styles.body}>
        <div className={styles.main} {...tabPanelProps(idBase, tab)}>
          {tab === 'Tâches' ? (
            <p className={styles.placeholder}>Le tableau des tâches du canal arrive bientôt.</p>
          ) : (
            <>
              {highlight ? (
                <div className={styles.contextBar}>
                  <span>Affichage du contexte autour d'un message.</span>
                  <button type="button" onClick={() => navigate(`/servers/${serverId}/channels/${channelId}`)}>
                    Voir les derniers messages →
                  </button>
                </div>
              ) : null}
              <MessageList
                key={`${channelId}:${highlight ?? ''}`}
                channelId={channelId}
                serverId={serverId}
                onLoadMore={timeline.onLoadMore}
                onJumpToLatest={timeline.onJumpToLatest}
                initialHighlightId={highlight}
                loadError={timeline.loadError}
                onRetryLoad={timeline.onRetryLoad}
                canManageMessages={rights.canManageMessages}
                onDeleteMessage={(m) => actions.remove.mutate(m.id)}
                onEditMessage={(m, content) => actions.edit.mutate({ messageId: m.id, content })}
                onAddReaction={(m, emoji, on) => react.mutate({ messageId: m.id, emoji, on })}
                // Offered to every member: the server refuses it to those without the right.
                onPinMessage={(m) => pin.mutate({ messageId: m.id, pinned: !m.pinned })}
                onReply={(m) => setReplyTo({ id: m.id, author_username: m.author_username, content: m.content })}
              />
              <div className={styles.status} aria-live="polite">
                {typingText ? (
                  <>
                    <span className={styles.dots} aria-hidden="true">
                      <i />
                      <i />
                      <i />
                    </span>
                    {typingText}
                  </>
                ) : null}
              </div>
              {countdown > 0 ? <p className={styles.banner}>Mode lent — attendez encore {countdown}s avant d'envoyer</p> : null}
              {timeoutEnd ? <p className={styles.banner}>{timeoutLine(timeoutEnd)}</p> : null}
              {blocked ? (
                <p className={styles.notice}>{ANNOUNCEMENT_NOTICE}</p>
              ) : (
                <Composer
                  channelId={channelId}
                  serverId={serverId}
                  onEdit={(messageId, text) => actions.edit.mutate({ messageId, content: text })}
                  placeholder={composerPlaceholder({ timedOut, countdown, channelName })}
                  sending={send.isPending || timedOut}
                  onSend={onSend}
                  replyTo={replyTo}
                  onCancelReply={() => setReplyTo(null)}
                />
              )}
            </>
          )}
        </div>
        {side ? (
          <div
            ref={asideRef}
            className={narrow ? styles.sideOverlay : styles.side}
            onTouchStart={(e) => {
              const t = e.touches[0];
              touch.current = t ? { x: t.clientX, y: t.clientY } : null;
            }}
            onTouchEnd={(e) => {
              const t = e.changedTouches[0];
              const start = touch.current;
              touch.current = null;
              if (start && t && isCloseSwipe(t.clientX - start.x, t.clientY - start.y)) act('close');
            }}
          >
            {side}
            <button type="button" className={styles.sideClose} aria-label="Fermer le panneau" title="Fermer le panneau" onClick={() => act('close')}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        ) : null}
      </div>
    </div>
  );
}

function tabKeys(e: React.KeyboardEvent, tab: ChannelTab, select: (t: ChannelTab) => void, idBase: string) {
  if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
  e.preventDefault();
  // Two tabs: either arrow moves to the other one, wrapping.
  const next: ChannelTab = tab === 'Messages' ? 'Tâches' : 'Messages';
  select(next);
  document.getElementById(`${idBase}-tab-${next}`)?.focus();
}

function Placeholder({ label, text }: { label: string; text: string }) {
  return (
    <aside className={styles.panel} aria-label={label}>
      <h2 className={styles.panelTitle}>{label}</h2>
      <p className={`${styles.panelBody} ${styles.muted}`}>{text}</p>
    </aside>
  );
}

export default ChannelView;
