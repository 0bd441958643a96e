import { lazy, Suspense, useId, useMemo, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useMatch, useNavigate } from 'react-router';
import { toast } from 'sonner';
import {
  Archive,
  ArchiveRestore,
  ChevronDown,
  ChevronRight,
  Eye,
  EyeOff,
  BellOff,
  GripVertical,
  Hash,
  Megaphone,
  MessagesSquare,
  Pencil,
  Plus,
  Settings,
  Video,
  Volume2,
  Radio,
  X,
} from 'lucide-react';
import { ApiClient } from '../../foundation/api';
import { countLabel, muteStore, unreadStore, useMutes, useUnreadCounts } from '../../foundation/notifications';
import { useAuthStore } from '../../foundation/authStore';
import { qk } from '../../foundation/events/queryKeys';
import { useDraftStore } from '../../foundation/prefs/draftStore';
import { KEYS, readCollapsedCategories, writeQuietly } from '../../foundation/prefs/localPrefs';
import { typingStore } from '../../foundation/events/typingStore';
import { useStore } from 'zustand';
import { isTextLike, serverName, type Channel } from '../../foundation/records';
import { computeRights } from '../../community/permissions/rights.pure';
import { confirmDialog } from '../confirm/confirmDialog';
import { ContextMenu, isMenuKey, MenuItem, menuPointFor, MenuSeparator, useLongPress } from '../ui/ContextMenu';
import { useWindowEvent } from '../ui/useWindowEvent';
import { serviceBase } from '../../foundation/serviceOrigin';
import { useCategories, useMentions, useServer } from '../queries';
// Dialogs load on first use, not with the first screen.
const dialogs = () => import('./ChannelDialogs');
const CreateChannelDialog = lazy(() => dialogs().then((m) => ({ default: m.CreateChannelDialog })));
const ChannelSettingsDialog = lazy(() => dialogs().then((m) => ({ default: m.ChannelSettingsDialog })));
const InviteDialog = lazy(() => dialogs().then((m) => ({ default: m.InviteDialog })));
const ServerSettingsDialog = lazy(() => dialogs().then((m) => ({ default: m.ServerSettingsDialog })));
const CreateCategoryDialog = lazy(() => dialogs().then((m) => ({ default: m.CreateCategoryDialog })));
import { ARCHIVED, boostLabel, buildSections, channelLink, reorderWithinSection, sectionRows, serverBadge, slowModeBadge, type Section } from './sidebarModel.pure';
import styles from './ChannelSidebar.module.css';

const ICONS: Record<string, typeof Hash> = {
  text: Hash,
  announcement: Megaphone,
  forum: MessagesSquare,
  voice: Volume2,
  video: Video,
  stage: Radio,
};

type Dialog =
  | { kind: 'create'; categoryId: string | null }
  | { kind: 'settings'; channel: Channel }
  | { kind: 'invite' }
  | { kind: 'server' }
  | { kind: 'category' }
  | null;

/** The channel column's server mode: header, menu, sections of channels, dialogs. */
export function ChannelSidebar({ serverId, onNavigate, onSplit }: { serverId: string; onNavigate?(): void; onSplit?(channelId: string): void }) {
  const detail = useServer(serverId);
  const categories = useCategories(serverId);
  const me = useAuthStore((s) => s.user);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const channelMatch = useMatch('/servers/:serverId/channels/:channelId');
  const currentChannel = channelMatch?.params.channelId ?? null;
  const drafts = useDraftStore((s) => s.drafts);
  const typing = useStore(typingStore, (s) => s.typing);
  const { counts } = useUnreadCounts();
  const { mutedChannels, mutedServers } = useMutes();
  const mentions = useMentions();
  const mentionedChannels = useMemo(() => new Set((mentions.data ?? []).map((m) => String(m.channel_id))), [mentions.data]);
  const isMuted = (channelId: string) => mutedChannels.has(channelId) || mutedServers.has(serverId);

  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const header = useRef<HTMLButtonElement>(null);
  const menuId = useId();
  const [filterState, setFilterState] = useState({ serverId, text: '' });
  const filter = filterState.serverId === serverId ? filterState.text : '';
  const setFilter = (text: string) => setFilterState({ serverId, text });
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>(() => readCollapsedCategories());
  const [dialog, setDialog] = useState<Dialog>(null);
  const [showHidden, setShowHidden] = useState(false);
  const [dragging, setDragging] = useState<{ id: string; section: string } | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [rowMenu, setRowMenu] = useState<{ channel: Channel; x: number; y: number; touch: boolean } | null>(null);
  const [sectionMenu, setSectionMenu] = useState<{ section: Section<Channel>; x: number; y: number } | null>(null);
  const closeMenu = () => setMenu(null);
  const toggleMenu = () => {
    if (menu) return closeMenu();
    const box = header.current?.parentElement?.getBoundingClientRect();
    setMenu({ x: (box?.left ?? 0) + 8, y: box?.bottom ?? 56 });
  };

  useWindowEvent('lumenwick:open-server-settings', () => setDialog({ kind: 'server' }));

  const data = detail.data;
  const channels = useMemo(() => data?.channels ?? [], [data]);
  const rights = computeRights(data, me?.id);
  const admin = rights.isOwnerOrAdmin;
  const sections = useMemo(() => buildSections(channels, categories.data ?? []), [channels, categories.data]);
  const hidden = channels.filter((c) => c.hidden && !c.archived);
  const archived = channels.filter((c) => c.archived);
  const name = serverName(data);
  const invalidate = () => queryClient.invalidateQueries({ queryKey: qk.server(serverId) });

  function toggleSection(key: string) {
    const next = { ...collapsed, [key]: !collapsed[key] };
    setCollapsed(next);
    writeQuietly(KEYS.collapsedCats, JSON.stringify(next));
  }

  async function run(request: () => Promise<unknown>, failure: string) {
    try {
      await request();
      await invalidate();
    } catch {
      toast.error(failure);
    }
  }

  const setHidden = (c: Channel, hide: boolean) =>
    run(
      () => (hide ? ApiClient.post(`/channels/${c.id}/hide`) : ApiClient.delete(`/channels/${c.id}/hide`)),
      hide ? 'Erreur lors du masquage' : "Erreur lors de l'affichage",
    );
  async function toggleChannelMute(c: Channel) {
    const mute = !mutedChannels.has(c.id);
    // The mark follows the choice at once; a refused request puts it back.
    muteStore.getState().setMuted(c.id, mute);
    try {
      await ApiClient.post(`/user/channel-notif/${c.id}`, mute ? { level: 'nothing', muted: true } : { level: 'inherit', muted: false });
    } catch {
      muteStore.getState().setMuted(c.id, !mute);
      toast.error('Impossible de modifier les notifications');
    }
  }
  const toggleArchive = (c: Channel) => run(() => ApiClient.patch(`/servers/${serverId}/channels/${c.id}/archive`), "Erreur lors de l'archivage");

  async function deleteChannel(c: Channel, definitive: boolean) {
    const ok = await confirmDialog({
      message: definitive ? `Supprimer définitivement #${c.name} ?` : `Supprimer #${c.name} ?`,
      danger: true,
      confirmLabel: 'Supprimer',
    });
    if (ok) await run(() => ApiClient.delete(`/servers/${serverId}/channels/${c.id}`), 'Erreur lors de la suppression');
  }

  async function deleteCategory(section: Section<Channel>) {
    const ok = await confirmDialog({ message: `Supprimer la catégorie "${section.label}" ?`, danger: true, confirmLabel: 'Supprimer' });
    if (!ok) return;
    try {
      await ApiClient.delete(`/servers/${serverId}/categories/${section.key}`);
      await Promise.all([invalidate(), queryClient.invalidateQueries({ queryKey: qk.categories(serverId) })]);
    } catch {
      toast.error('Erreur lors de la suppression');
    }
  }

  function dropOnRow(target: Channel, section: Section<Channel>) {
    if (!dragging || dragging.id === target.id) return;
    if (dragging.section === section.key) {
      const ids = reorderWithinSection(section.channels.map((c) => c.id), dragging.id, target.id);
      if (ids) void run(() => ApiClient.patch(`/servers/${serverId}/channels/reorder`, { channel_ids: ids }), 'Erreur lors du déplacement');
    } else {
      moveTo(section);
    }
  }

  function moveTo(section: Section<Channel>) {
    if (!dragging) return;
    const id = dragging.id;
    void run(() => ApiClient.patch(`/channels/${id}/move`, { category_id: section.categoryId }), 'Erreur lors du déplacement du canal');
  }

  const open = (c: Channel) => {
    navigate(`/servers/${serverId}/channels/${c.id}`);
    onNavigate?.();
  };

  const row = (c: Channel, section: Section<Channel> | null, dim = false) => {
    const Icon = ICONS[c.type] ?? Hash;
    const current = c.id === currentChannel;
    const someoneTyping = !current && Object.keys(typing[c.id] ?? {}).length > 0;
    const hasDraft = !current && !!drafts[c.id];
    const muted = isMuted(c.id);
    return (
      <ChannelRow
        key={c.id}
        channel={c}
        Icon={Icon}
        current={current}
        dim={dim}
        admin={admin}
        typing={someoneTyping}
        draft={hasDraft}
        muted={muted}
        mentioned={!current && mentionedChannels.has(c.id)}
        unread={current || muted ? 0 : (counts[c.id] ?? 0)}
        dropLine={dropTarget === c.id}
        onOpen={() => open(c)}
        onMiddle={() => (c.type === 'text' || c.type === 'announcement') && onSplit?.(c.id)}
        onMenu={(x, y, touch) => setRowMenu({ channel: c, x, y, touch })}
        onSettings={() => setDialog({ kind: 'settings', channel: c })}
        onArchive={() => void toggleArchive(c)}
        onHide={() => void setHidden(c, !c.hidden)}
        onPrefetch={() => {
          if (!current && isTextLike(c.type))
            void queryClient.prefetchQuery({
              queryKey: qk.messages(serverId, c.id, null),
              queryFn: () => ApiClient.get(`/servers/${serverId}/channels/${c.id}/messages`).then((r) => r.data),
              staleTime: 30_000,
            });
        }}
        drag={
          admin && section
            ? {
                start: () => setDragging({ id: c.id, section: section.key }),
                end: () => {
                  setDragging(null);
                  setDropTarget(null);
                },
                over: () => dragging && setDropTarget(c.id),
                drop: () => {
                  dropOnRow(c, section);
                  setDropTarget(null);
                },
              }
            : null
        }
      />
    );
  };

  const noChannels = channels.filter((c) => !c.archived && !c.hidden).length === 0;
  const visibleSections = sections
    .map((s) => ({ section: s, rows: sectionRows(s, !!collapsed[s.key], filter, (c) => (counts[c.id] ?? 0) > 0) }))
    .filter(({ rows }) => !filter.trim() || rows.length > 0);

  return (
    <div className={styles.sidebar}>
      <div className={styles.header} style={data?.server?.banner ? { backgroundImage: `url(${data.server.banner})` } : undefined}>
        {data?.server?.icon ? <img className={styles.headerIcon} src={data.server.icon} alt="" /> : <span className={styles.badge} aria-hidden="true">{serverBadge(name || '?')}</span>}
        <span className={styles.serverName}>{name || '...'}</span>
        {/* The button spreads over the whole header, so a press anywhere on it toggles the menu. */}
        <button
          ref={header}
          type="button"
          className={styles.headerButton}
          aria-haspopup="menu"
          aria-expanded={!!menu}
          aria-controls={menu ? menuId : undefined}
          aria-label={menu ? 'Fermer le menu serveur' : 'Ouvrir le menu serveur'}
          onClick={toggleMenu}
        >
          <ChevronDown size={16} aria-hidden="true" />
        </button>
        {menu ? (
          <ContextMenu id={menuId} x={menu.x} y={menu.y} onClose={closeMenu} label="Menu serveur" anchor={header}>
            <MenuItem onSelect={() => (closeMenu(), setDialog({ kind: 'invite' }))}>Inviter des personnes</MenuItem>
            <MenuItem onSelect={() => (closeMenu(), setDialog({ kind: 'create', categoryId: null }))}>Créer un canal</MenuItem>
            {rights.canManageChannels ? <MenuItem onSelect={() => (closeMenu(), setDialog({ kind: 'category' }))}>Créer une catégorie</MenuItem> : null}
            <MenuItem onSelect={() => (closeMenu(), setDialog({ kind: 'server' }))}>Paramètres du serveur</MenuItem>
            {admin ? <MenuItem onSelect={() => (closeMenu(), navigate(`/servers/${serverId}/admin`))}>Panel Admin</MenuItem> : null}
          </ContextMenu>
        ) : null}
      </div>
      <button
        type="button"
        className={styles.boost}
        onClick={() =>
          void ApiClient.post(`/servers/${serverId}/boost`)
            .then(() => invalidate())
            .catch(() => toast.error('Impossible de booster'))
        }
      >
        ⚡ Booster le serveur
      </button>
      {(data?.boost_level ?? 0) > 0 ? (
        <div
          className={(data?.boost_level ?? 0) >= 3 ? styles.boostGold : (data?.boost_level ?? 0) === 2 ? styles.boostViolet : styles.boostBanner}
          aria-label={`Niveau de boost ${data?.boost_level} — ${data?.boost_count ?? 0} ${(data?.boost_count ?? 0) > 1 ? 'boosts' : 'boost'}`}
        >
          {(data?.boost_level ?? 0) >= 3 ? '👑' : (data?.boost_level ?? 0) === 2 ? '✨' : '⚡'} {boostLabel(data?.boost_level ?? 0, data?.boost_count ?? 0)}
        </div>
      ) : null}
      <div className={styles.filter}>
        <input value={filter} onChange={(e) => setFilter(e.target.value)} placeholder="Filtrer les canaux…" aria-label="Filtrer les canaux" />
        {filter ? (
          <button type="button" aria-label="Effacer le filtre" onClick={() => setFilter('')}>
            <X size={14} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      <div className={styles.list}>
        {noChannels && !detail.isLoading ? <p className={styles.empty}>Aucun canal — crée-en un !</p> : null}
        {filter.trim() && visibleSections.length === 0 && !noChannels ? <p className={styles.empty}>Aucun canal trouvé</p> : null}
        {visibleSections.map(({ section, rows }) => (
          <div key={section.key} className={styles.section}>
            <div
              className={styles.sectionHead}
              onContextMenu={(e) => {
                e.preventDefault();
                setSectionMenu({ section, x: e.clientX, y: e.clientY });
              }}
              onDragOver={(e) => admin && dragging && e.preventDefault()}
              onDrop={(e) => {
                e.preventDefault();
                moveTo(section);
              }}
            >
              <button
                type="button"
                className={styles.sectionToggle}
                aria-expanded={!collapsed[section.key]}
                onClick={() => toggleSection(section.key)}
                onKeyDown={(e) => {
                  if (!isMenuKey(e)) return;
                  e.preventDefault();
                  setSectionMenu({ section, ...menuPointFor(e.currentTarget) });
                }}
              >
                {collapsed[section.key] && !filter ? <ChevronRight size={12} aria-hidden="true" /> : <ChevronDown size={12} aria-hidden="true" />}
                <span>{section.label.toUpperCase()}</span>
              </button>
              <button
                type="button"
                className={styles.sectionAdd}
                aria-label={`Créer un canal dans ${section.label}`}
                title={`Créer un canal dans ${section.label}`}
                onClick={() => setDialog({ kind: 'create', categoryId: section.categoryId })}
              >
                <Plus size={14} aria-hidden="true" />
              </button>
            </div>
            {rows.map((c) => row(c, section))}
          </div>
        ))}
        {hidden.length ? (
          <div className={styles.section}>
            <button type="button" className={styles.toggle} onClick={() => setShowHidden((v) => !v)}>
              {showHidden ? 'Masquer' : `Masqués (${hidden.length})`}
            </button>
            {showHidden ? hidden.map((c) => row(c, null, true)) : null}
          </div>
        ) : null}
        {admin && archived.length ? (
          <div className={styles.section}>
            <div className={styles.sectionHead}>
              <button type="button" className={styles.sectionToggle} onClick={() => toggleSection(ARCHIVED)} aria-expanded={!collapsed[ARCHIVED]}>
                {collapsed[ARCHIVED] ? <ChevronRight size={12} aria-hidden="true" /> : <ChevronDown size={12} aria-hidden="true" />}
                <span>Archivés ({archived.length})</span>
              </button>
            </div>
            {!collapsed[ARCHIVED]
              ? archived.map((c) => (
                  <div
                    key={c.id}
                    className={`${styles.row} ${styles.dim}`}
                    onContextMenu={(e) => {
                      e.preventDefault();
                      setRowMenu({ channel: c, x: e.clientX, y: e.clientY, touch: false });
                    }}
                  >
                    <Archive size={14} aria-hidden="true" />
                    <span className={styles.name}>{c.name}</span>
                    <button
                      type="button"
                      className={styles.restore}
                      aria-label={`Restaurer le canal ${c.name}`}
                      title="Restaurer"
                      onClick={() => void toggleArchive(c)}
                      onKeyDown={(e) => {
                        if (!isMenuKey(e)) return;
                        e.preventDefault();
                        setRowMenu({ channel: c, ...menuPointFor(e.currentTarget), touch: false });
                      }}
                    >
                      <ArchiveRestore size={14} aria-hidden="true" />
                    </button>
                  </div>
                ))
              : null}
          </div>
        ) : null}
      </div>

      {rowMenu ? (
        <ContextMenu x={rowMenu.x} y={Math.min(rowMenu.y, window.innerHeight - 280)} onClose={() => setRowMenu(null)} label={`Canal ${rowMenu.channel.name}`}>
          {rowMenu.channel.archived ? (
            <>
              <MenuItem onSelect={() => (setRowMenu(null), void toggleArchive(rowMenu.channel))}>Restaurer le canal</MenuItem>
              <MenuItem danger onSelect={() => (setRowMenu(null), void deleteChannel(rowMenu.channel, true))}>
                Supprimer définitivement
              </MenuItem>
            </>
          ) : (
            <>
              <MenuItem onSelect={() => (setRowMenu(null), unreadStore.getState().markRead(rowMenu.channel.id, serverId))}>Marquer comme lu</MenuItem>
              <MenuItem onSelect={() => (setRowMenu(null), void toggleChannelMute(rowMenu.channel))}>
                {mutedChannels.has(rowMenu.channel.id) ? 'Activer les notifications' : 'Désactiver les notifications'}
              </MenuItem>
              <MenuItem
                onSelect={() => {
                  setRowMenu(null);
                  navigator.clipboard
                    .writeText(channelLink(serviceBase(), serverId, rowMenu.channel.id))
                    .then(() => toast.success('Lien copié'))
                    .catch(() => toast.error('Impossible de copier le lien'));
                }}
              >
                Copier le lien
              </MenuItem>
              <MenuSeparator />
              <MenuItem onSelect={() => (setRowMenu(null), setDialog({ kind: 'settings', channel: rowMenu.channel }))}>Paramètres du canal</MenuItem>
              {admin ? (
                <>
                  <MenuItem onSelect={() => (setRowMenu(null), void setHidden(rowMenu.channel, !rowMenu.channel.hidden))}>
                    {rowMenu.channel.hidden ? 'Afficher le canal' : 'Masquer le canal'}
                  </MenuItem>
                  <MenuItem onSelect={() => (setRowMenu(null), void toggleArchive(rowMenu.channel))}>Archiver</MenuItem>
                  {!rowMenu.touch ? (
                    <>
                      <MenuSeparator />
                      <MenuItem danger onSelect={() => (setRowMenu(null), void deleteChannel(rowMenu.channel, false))}>
                        Supprimer le canal
                      </MenuItem>
                    </>
                  ) : null}
                </>
              ) : null}
            </>
          )}
        </ContextMenu>
      ) : null}
      {sectionMenu ? (
        <ContextMenu x={sectionMenu.x} y={sectionMenu.y} onClose={() => setSectionMenu(null)} label={`Section ${sectionMenu.section.label}`}>
          <MenuItem onSelect={() => (setSectionMenu(null), setDialog({ kind: 'create', categoryId: sectionMenu.section.categoryId }))}>Créer un canal</MenuItem>
          {admin && sectionMenu.section.categoryId ? (
            <MenuItem danger onSelect={() => (setSectionMenu(null), void deleteCategory(sectionMenu.section))}>
              Supprimer la catégorie
            </MenuItem>
          ) : null}
        </ContextMenu>
      ) : null}

      <Suspense fallback={null}>
        {dialog?.kind === 'create' ? <CreateChannelDialog serverId={serverId} categoryId={dialog.categoryId} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'settings' ? <ChannelSettingsDialog serverId={serverId} channel={dialog.channel} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'invite' ? <InviteDialog serverId={serverId} serverName={name} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'category' ? <CreateCategoryDialog serverId={serverId} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'server' ? (
          <ServerSettingsDialog serverId={serverId} name={name} description={data?.server?.description ?? ''} onClose={() => setDialog(null)} />
        ) : null}
      </Suspense>
    </div>
  );
}

function ChannelRow(props: {
  channel: Channel;
  Icon: typeof Hash;
  current: boolean;
  dim: boolean;
  admin: boolean;
  typing: boolean;
  draft: boolean;
  muted: boolean;
  mentioned: boolean;
  unread: number;
  dropLine: boolean;
  onOpen(): void;
  onMiddle(): void;
  onMenu(x: number, y: number, touch: boolean): void;
  onSettings(): void;
  onArchive(): void;
  onHide(): void;
  onPrefetch(): void;
  drag: { start(): void; end(): void; over(): void; drop(): void } | null;
}) {
  const { channel: c, Icon } = props;
  const longPress = useLongPress((x, y) => props.onMenu(x, y, true));
  const ref = useRef<HTMLDivElement>(null);
  return (
    <div
      ref={ref}
      className={[
        styles.row,
        props.current ? styles.current : '',
        props.unread > 0 ? styles.unread : '',
        props.dim ? styles.dim : '',
        props.dropLine ? styles.dropLine : '',
      ].join(' ')}
      draggable={!!props.drag}
      onDragStart={props.drag ? () => props.drag!.start() : undefined}
      onDragEnd={props.drag ? () => props.drag!.end() : undefined}
      onDragOver={
        props.drag
          ? (e) => {
              e.preventDefault();
              props.drag!.over();
            }
          : undefined
      }
      onDrop={
        props.drag
          ? (e) => {
              e.preventDefault();
              props.drag!.drop();
            }
          : undefined
      }
      onContextMenu={(e) => {
        e.preventDefault();
        props.onMenu(e.clientX, e.clientY, false);
      }}
      onMouseEnter={props.onPrefetch}
      {...longPress}
    >
      <button
        type="button"
        className={styles.rowMain}
        aria-current={props.current ? 'page' : undefined}
        onClick={props.onOpen}
        onAuxClick={(e) => {
          if (e.button === 1) {
            e.preventDefault();
            props.onMiddle();
          }
        }}
        onMouseDown={(e) => e.button === 1 && e.preventDefault()}
        onKeyDown={(e) => {
          if (!isMenuKey(e)) return;
          e.preventDefault();
          const at = menuPointFor(e.currentTarget);
          props.onMenu(at.x, at.y, false);
        }}
      >
        <Icon size={16} aria-hidden="true" className={styles.icon} />
        <span className={styles.name}>{c.name}</span>
      </button>
      <span className={styles.marks}>
        {props.typing ? (
          <span className={styles.typing} role="img" title="Quelqu'un écrit" aria-label="Quelqu'un écrit">
            <i />
            <i />
            <i />
          </span>
        ) : null}
        {props.draft ? <Pencil size={12} role="img" aria-label="Brouillon en attente" /> : null}
        {(c.slowmode_delay ?? 0) > 0 ? (
          <span className={styles.slow} title={`Mode lent: ${c.slowmode_delay}s`}>
            {slowModeBadge(c.slowmode_delay ?? 0)}
          </span>
        ) : null}
        {props.muted ? <BellOff size={12} role="img" className={styles.mutedMark} aria-label="Notifications désactivées" /> : null}
        {props.mentioned ? (
          <span className={styles.mention} role="img" title="Vous êtes mentionné dans ce canal" aria-label="Vous êtes mentionné dans ce canal">
            @
          </span>
        ) : null}
        {props.unread > 0 ? <span className={styles.count}>{countLabel(props.unread)}</span> : null}
        {props.admin ? (
          <span className={styles.handle} role="img" title="Réordonner" aria-label="Réordonner">
            <GripVertical size={12} aria-hidden="true" />
          </span>
        ) : null}
        <button type="button" className={styles.rowAction} aria-label={`Paramètres du canal ${c.name}`} title="Paramètres du canal" onClick={props.onSettings}>
          <Settings size={13} aria-hidden="true" />
        </button>
        {props.admin ? (
          <button type="button" className={styles.rowAction} aria-label={`Archiver le canal ${c.name}`} title="Archiver" onClick={props.onArchive}>
            <Archive size={13} aria-hidden="true" />
          </button>
        ) : null}
        <button
          type="button"
          className={styles.rowAction}
          aria-label={c.hidden ? `Afficher le canal ${c.name}` : `Masquer le canal ${c.name}`}
          title={c.hidden ? 'Afficher' : 'Masquer'}
          onClick={props.onHide}
        >
          {c.hidden ? <Eye size={13} aria-hidden="true" /> : <EyeOff size={13} aria-hidden="true" />}
        </button>
      </span>
    </div>
  );
}
