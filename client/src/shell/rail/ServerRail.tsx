import { lazy, Suspense, useCallback, useMemo, useState } from 'react';
import { useWindowEvent } from '../ui/useWindowEvent';
import { useQueryClient } from '@tanstack/react-query';
import { useLocation, useMatch, useNavigate } from 'react-router';
import { toast } from 'sonner';
import { BellOff, Bookmark, ChevronDown, ChevronRight, Compass, Folder as FolderIcon, LayoutTemplate, MessageCircle, Plus, Search, X } from 'lucide-react';
import { ApiClient } from '../../foundation/api';
import { useAuthStore } from '../../foundation/authStore';
import { qk } from '../../foundation/events/queryKeys';
import { KEYS, readServerFolders, readServerOrder, writeQuietly, writeRaw } from '../../foundation/prefs/localPrefs';
import type { ServerSummary } from '../../foundation/records';
import { confirmDialog } from '../confirm/confirmDialog';
import { ContextMenu, isMenuKey, MenuGroup, MenuItem, MenuSeparator, useLongPress } from '../ui/ContextMenu';
import ui from '../ui/ui.module.css';
import { prefetchServer, useMentions, useServers } from '../queries';
import { muteStore, unreadStore, useMutes, useUnreadCounts } from '../../foundation/notifications';
// Dialogs load on first use, not with the first screen.
const CreateServerDialog = lazy(() => import('./CreateServerDialog').then((m) => ({ default: m.CreateServerDialog })));
const TemplateDialog = lazy(() => import('./CreateServerDialog').then((m) => ({ default: m.TemplateDialog })));
import {
  addToFolder,
  badgeText,
  directUnreadTotal,
  folderFromDrop,
  folderOf,
  folderOfOne,
  menuPosition,
  freshFolder,
  removeFromFolder,
  reorderAfterDrop,
  serverInitial,
  unfolderedServers,
  visibleFolders,
  type Folders,
} from './railModel.pure';
import styles from './ServerRail.module.css';

/** Unread, mention and mute signals of the rail. */
export interface RailSignals {
  counts: Record<string, number>;
  serverCounts: Record<string, number>;
  mentionedServers: Set<string>;
  isServerMuted(serverId: string): boolean;
}

function useRailSignals(): RailSignals {
  const { counts, serverCounts } = useUnreadCounts();
  const { mutedServers } = useMutes();
  const mentions = useMentions();
  return useMemo(
    () => ({
      counts,
      serverCounts,
      mentionedServers: new Set((mentions.data ?? []).map((m) => String(m.server_id))),
      isServerMuted: (id: string) => mutedServers.has(id),
    }),
    [counts, serverCounts, mentions.data, mutedServers],
  );
}

export function ServerRail({ onNavigate }: { onNavigate?(): void }) {
  const signals = useRailSignals();
  const servers = useServers();
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const match = useMatch('/servers/:serverId/*');
  const currentId = match?.params.serverId ?? null;
  const me = useAuthStore((s) => s.user);

  const [order, setOrder] = useState<string[]>(() => readServerOrder());
  const [folders, setFolders] = useState<Folders>(() => readServerFolders());
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [dragging, setDragging] = useState<string | null>(null);
  const [dropZone, setDropZone] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ server: ServerSummary; x: number; y: number } | null>(null);
  const [dialog, setDialog] = useState<'create' | 'template' | null>(null);

  useWindowEvent('lumenwick:create-server', () => setDialog('create'));

  const list = useMemo(() => servers.data ?? [], [servers.data]);
  const free = unfolderedServers(list, order, folders);
  const shownFolders = visibleFolders(list, folders);

  const go = (path: string) => {
    navigate(path);
    onNavigate?.();
  };

  const saveFolders = useCallback((next: Folders, expand?: string) => {
    setFolders(next);
    writeRaw(KEYS.serverFolders, JSON.stringify(next));
    if (expand) setExpanded((prev) => new Set(prev).add(expand));
  }, []);

  const openMenu = (server: ServerSummary, x: number, y: number) => {
    const at = menuPosition(x, y, window.innerWidth, window.innerHeight);
    setMenu({ server, x: at.left, y: at.top });
  };

  function dropOnZone(k: number) {
    if (!dragging) return;
    const next = reorderAfterDrop(free.map((s) => s.id), dragging, k);
    setOrder(next);
    writeQuietly(KEYS.serverOrder, JSON.stringify(next));
  }

  function dropOnServer(target: string) {
    if (!dragging) return;
    const { id: folderId, color } = freshFolder();
    const next = folderFromDrop(folders, dragging, target, folderId, color);
    if (!next) return;
    saveFolders(next, folderId);
  }

  const directTotal = directUnreadTotal(signals.counts, signals.serverCounts);
  const inDirect = ['/friends', '/dms', '/dm'].some((p) => location.pathname.startsWith(p));

  const icon = (server: ServerSummary, inFolderId?: string) => {
    const current = server.id === currentId;
    const unread = (signals.serverCounts[server.id] ?? 0) > 0;
    const muted = signals.isServerMuted(server.id);
    return (
      <ServerIcon
        key={server.id}
        server={server}
        current={current}
        unread={unread}
        unreadCount={signals.serverCounts[server.id] ?? 0}
        muted={muted}
        mentioned={signals.mentionedServers.has(server.id)}
        onOpen={() => go(`/servers/${server.id}`)}
        onHover={() => !current && prefetchServer(queryClient, server.id)}
        onMenu={(x, y) => openMenu(server, x, y)}
        onDragStart={() => setDragging(server.id)}
        onDragEnd={() => {
          setDragging(null);
          setDropZone(null);
        }}
        onDropServer={() => dropOnServer(server.id)}
        onRemoveFromFolder={inFolderId ? () => saveFolders(removeFromFolder(folders, server.id, inFolderId)) : undefined}
      />
    );
  };

  const zone = (k: number) => (
    <div
      key={`zone-${k}`}
      className={dropZone === k ? styles.zoneActive : styles.zone}
      onDragOver={(e) => {
        if (!dragging) return;
        e.preventDefault();
        setDropZone(k);
      }}
      onDragLeave={() => setDropZone((z) => (z === k ? null : z))}
      onDrop={(e) => {
        e.preventDefault();
        dropOnZone(k);
        setDropZone(null);
      }}
    />
  );

  return (
    <nav className={styles.rail} aria-label="Serveurs">
      <RailButton label="Messages directs" active={inDirect} onClick={() => go('/friends')} badge={directTotal > 0 ? badgeText(directTotal) : null}>
        <MessageCircle size={22} aria-hidden="true" />
      </RailButton>
      <RailButton label="Messages sauvegardés" active={location.pathname.startsWith('/saved')} onClick={() => go('/saved')}>
        <Bookmark size={22} aria-hidden="true" />
      </RailButton>
      <div className={styles.separator} role="separator" />
      <div className={styles.list}>
        {zone(0)}
        {free.flatMap((s, i) => [icon(s), zone(i + 1)])}
        {shownFolders.map(({ id, folder, servers: inside }) => {
          const open = expanded.has(id);
          const holdsCurrent = inside.some((s) => s.id === currentId);
          return (
            <div key={id} className={styles.folderBlock}>
              <button
                type="button"
                className={holdsCurrent ? `${styles.folder} ${styles.folderCurrent}` : styles.folder}
                style={{ background: `${folder.color}33`, borderColor: folder.color }}
                aria-expanded={open}
                aria-label={`${folder.name} (${inside.length})`}
                title={folder.name}
                onClick={() =>
                  setExpanded((prev) => {
                    const next = new Set(prev);
                    if (next.has(id)) next.delete(id);
                    else next.add(id);
                    return next;
                  })
                }
              >
                <FolderIcon size={16} aria-hidden="true" style={{ color: folder.color }} />
                <span className={styles.folderCount}>{inside.length}</span>
                {open ? <ChevronDown size={12} aria-hidden="true" /> : <ChevronRight size={12} aria-hidden="true" />}
              </button>
              {open ? <div className={styles.folderServers}>{inside.map((s) => icon(s, id))}</div> : null}
            </div>
          );
        })}
      </div>
      <RailButton label="Recherche rapide" onClick={() => window.dispatchEvent(new Event('lumenwick:open-quick-switcher'))}>
        <Search size={20} aria-hidden="true" />
      </RailButton>
      <RailButton label="Explorer les serveurs" active={location.pathname.startsWith('/explore')} onClick={() => go('/explore')}>
        <Compass size={20} aria-hidden="true" />
      </RailButton>
      <RailButton label="Créer un serveur" onClick={() => setDialog('create')}>
        <Plus size={22} aria-hidden="true" />
      </RailButton>
      <RailButton label="Créer depuis un template" onClick={() => setDialog('template')}>
        <LayoutTemplate size={20} aria-hidden="true" />
      </RailButton>

      {menu ? (
        <ServerMenu
          menu={menu}
          folders={folders}
          unread={(signals.serverCounts[menu.server.id] ?? 0) > 0}
          muted={signals.isServerMuted(menu.server.id)}
          owner={menu.server.owner_id !== undefined && String(menu.server.owner_id) === me?.id}
          onClose={() => setMenu(null)}
          onFolders={saveFolders}
          onNavigate={go}
        />
      ) : null}
      <Suspense fallback={null}>
        {dialog === 'create' ? <CreateServerDialog onClose={() => setDialog(null)} /> : null}
        {dialog === 'template' ? <TemplateDialog onClose={() => setDialog(null)} /> : null}
      </Suspense>
    </nav>
  );
}

function RailButton({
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
  children: React.ReactNode;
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

function ServerIcon(props: {
  server: ServerSummary;
  current: boolean;
  unread: boolean;
  unreadCount: number;
  muted: boolean;
  mentioned: boolean;
  onOpen(): void;
  onHover(): void;
  onMenu(x: number, y: number): void;
  onDragStart(): void;
  onDragEnd(): void;
  onDropServer(): void;
  onRemoveFromFolder?: () => void;
}) {
  const { server, current, unread, muted, mentioned } = props;
  const longPress = useLongPress(props.onMenu);
  const [over, setOver] = useState(false);
  return (
    <div className={styles.item}>
      <span className={current ? styles.pillTall : unread ? styles.pillShort : styles.pillNone} aria-hidden="true" />
      <button
        type="button"
        draggable
        className={[styles.server, current ? styles.serverCurrent : '', over ? styles.serverDropTarget : ''].join(' ')}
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
        onDragStart={(e) => {
          e.dataTransfer.effectAllowed = 'move';
          e.dataTransfer.setData('text/plain', server.id);
          props.onDragStart();
        }}
        onDragEnd={props.onDragEnd}
        onDragOver={(e) => {
          e.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          e.preventDefault();
          setOver(false);
          props.onDropServer();
        }}
      >
        {server.icon ? <img src={server.icon} alt="" /> : <span>{serverInitial(server.name)}</span>}
      </button>
      {unread && !current && !muted ? (
        <span className={styles.redDot} role="status" aria-label={`${props.unreadCount} messages non lus sur ${server.name}`} />
      ) : null}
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

function ServerMenu({
  menu,
  folders,
  unread,
  muted,
  owner,
  onClose,
  onFolders,
  onNavigate,
}: {
  menu: { server: ServerSummary; x: number; y: number };
  folders: Folders;
  unread: boolean;
  muted: boolean;
  owner: boolean;
  onClose(): void;
  onFolders(next: Folders, expand?: string): void;
  onNavigate(path: string): void;
}) {
  const queryClient = useQueryClient();
  const { server } = menu;
  const inFolder = folderOf(folders, server.id);
  const act = (fn: () => void | Promise<void>) => () => {
    onClose();
    void fn();
  };
  function newFolder() {
    const { id, color } = freshFolder();
    onFolders(folderOfOne(folders, server.id, id, color), id);
  }
  return (
    <ContextMenu x={menu.x} y={menu.y} onClose={onClose} label={`Serveur ${server.name}`}>
      {unread ? (
        <MenuItem
          onSelect={act(async () => {
            try {
              await ApiClient.post(`/servers/${server.id}/read`);
              await unreadStore.getState().fetchAll();
              toast.success('Serveur marqué comme lu');
            } catch {
              toast.error('Impossible de marquer comme lu');
            }
          })}
        >
          Marquer comme lu
        </MenuItem>
      ) : null}
      <MenuItem
        onSelect={act(() => {
          onNavigate(`/servers/${server.id}`);
          window.setTimeout(() => window.dispatchEvent(new Event('lumenwick:open-server-settings')), 350);
        })}
      >
        Paramètres du serveur
      </MenuItem>
      <MenuItem
        onSelect={act(async () => {
          try {
            await navigator.clipboard.writeText(server.id);
          } catch {
            // Clipboard refused: the toast would lie, so say nothing.
            return;
          }
          toast.success('ID copié');
        })}
      >
        Copier l&apos;ID
      </MenuItem>
      <MenuItem
        onSelect={act(async () => {
          try {
            await ApiClient.post('/user/notification-overrides', { server_id: server.id, level: 'all', muted: !muted });
            muteStore.getState().setServerMuted(server.id, !muted);
            toast.success(muted ? 'Notifications réactivées' : 'Serveur mis en sourdine');
          } catch {
            toast.error('Impossible de modifier les notifications');
          }
        })}
      >
        {muted ? 'Réactiver les notifications' : 'Mettre en sourdine'}
      </MenuItem>
      <MenuSeparator />
      <MenuGroup label="Dossiers">
        <MenuItem onSelect={act(newFolder)}>Nouveau dossier</MenuItem>
        {Object.entries(folders).map(([id, f]) => (
          <MenuItem key={id} onSelect={act(() => onFolders(addToFolder(folders, id, server.id), id))}>
            <span className={ui.dot} style={{ background: f.color }} aria-hidden="true" />
            Ajouter dans {f.name}
          </MenuItem>
        ))}
        {inFolder ? <MenuItem onSelect={act(() => onFolders(removeFromFolder(folders, server.id)))}>Retirer du dossier</MenuItem> : null}
      </MenuGroup>
      {!owner ? (
        <>
          <MenuSeparator />
          <MenuItem
            danger
            onSelect={act(async () => {
              const ok = await confirmDialog({
                message: `Quitter le serveur "${server.name}" ?`,
                danger: true,
                confirmLabel: 'Quitter',
              });
              if (!ok) return;
              try {
                await ApiClient.post(`/servers/${server.id}/leave`);
                await queryClient.invalidateQueries({ queryKey: qk.servers() });
                onNavigate('/friends');
              } catch {
                toast.error('Impossible de quitter le serveur');
              }
            })}
          >
            Quitter le serveur
          </MenuItem>
        </>
      ) : null}
    </ContextMenu>
  );
}
