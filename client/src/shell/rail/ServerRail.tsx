import { lazy, Suspense, useCallback, useMemo, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useLocation, useMatch, useNavigate } from 'react-router';
import { Bookmark, ChevronDown, ChevronRight, Compass, Folder as FolderIcon, LayoutTemplate, MessageCircle, Plus, Search } from 'lucide-react';
import { KEYS, readServerFolders, readServerOrder, writeQuietly, writeRaw } from '@/foundation/prefs/localPrefs';
import type { ServerSummary } from '@/foundation/records';
import { prefetchServer, serversQuery } from '@/foundation/servers/queries';
import { useAuthStore } from '@/foundation/stores';
import { useDragReorder } from '@/foundation/ui/useDragReorder';
import { useWindowEvent } from '@/foundation/ui/useWindowEvent';
import { mentionsQuery, useMutes, useUnreadCounts } from '@/messaging';
import { RailButton, ServerIcon } from './ServerIcon';
import { ServerMenu, type ServerMenuAt } from './ServerMenu';
import {
  badgeText,
  directUnreadTotal,
  folderFromDrop,
  freshFolder,
  menuPosition,
  removeFromFolder,
  reorderAfterDrop,
  unfolderedServers,
  visibleFolders,
  type Folders,
} from './railModel.pure';
import styles from './ServerRail.module.css';

// Dialogs load on first use, not with the first screen.
const CreateServerDialog = lazy(() => import('./CreateServerDialog').then((m) => ({ default: m.CreateServerDialog })));
const TemplateDialog = lazy(() => import('./TemplateDialog').then((m) => ({ default: m.TemplateDialog })));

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
  const mentions = useQuery(mentionsQuery());
  return useMemo(
    () => ({
      counts,
      serverCounts,
      mentionedServers: new Set((mentions.data ?? []).map((m) => m.server_id)),
      isServerMuted: (id: string) => mutedServers.has(id),
    }),
    [counts, serverCounts, mentions.data, mutedServers],
  );
}

export function ServerRail({ onNavigate }: { onNavigate?(): void }) {
  const signals = useRailSignals();
  const { data: list = [] } = useQuery(serversQuery());
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const currentId = useMatch('/servers/:serverId/*')?.params.serverId ?? null;
  const me = useAuthStore((s) => s.user);
  const drag = useDragReorder<string>();

  const [order, setOrder] = useState<string[]>(() => readServerOrder());
  const [folders, setFolders] = useState<Folders>(() => readServerFolders());
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [menu, setMenu] = useState<ServerMenuAt | null>(null);
  const [dialog, setDialog] = useState<'create' | 'template' | null>(null);

  useWindowEvent('lumenwick:create-server', () => setDialog('create'));

  const free = unfolderedServers(list, order, folders);
  const shownFolders = visibleFolders(list, folders);
  const unreadOf = (serverId: string) => signals.serverCounts[serverId] ?? 0;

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

  function dropOnZone(dragged: string, k: number) {
    const next = reorderAfterDrop(
      free.map((s) => s.id),
      dragged,
      k,
    );
    setOrder(next);
    writeQuietly(KEYS.serverOrder, JSON.stringify(next));
  }

  function dropOnServer(dragged: string, target: string) {
    const { id: folderId, color } = freshFolder();
    const next = folderFromDrop(folders, dragged, target, folderId, color);
    if (next) saveFolders(next, folderId);
  }

  const directTotal = directUnreadTotal(signals.counts, signals.serverCounts);
  const inDirect = ['/friends', '/dms', '/dm'].some((p) => location.pathname.startsWith(p));

  const icon = (server: ServerSummary, inFolderId?: string) => {
    const current = server.id === currentId;
    const iconKey = `server:${server.id}`;
    return (
      <ServerIcon
        key={server.id}
        server={server}
        current={current}
        unreadCount={unreadOf(server.id)}
        muted={signals.isServerMuted(server.id)}
        mentioned={signals.mentionedServers.has(server.id)}
        dropTarget={drag.over === iconKey}
        drag={{
          ...drag.source(server.id, (e) => {
            e.dataTransfer.effectAllowed = 'move';
            e.dataTransfer.setData('text/plain', server.id);
          }),
          ...drag.target(iconKey, (dragged) => dropOnServer(dragged, server.id), { always: true, clearOnLeave: true }),
        }}
        onOpen={() => go(`/servers/${server.id}`)}
        onHover={() => !current && prefetchServer(queryClient, server.id)}
        onMenu={(x, y) => openMenu(server, x, y)}
        onRemoveFromFolder={inFolderId ? () => saveFolders(removeFromFolder(folders, server.id, inFolderId)) : undefined}
      />
    );
  };

  const zone = (k: number) => (
    <div
      key={`zone-${k}`}
      className={drag.over === `zone:${k}` ? styles.zoneActive : styles.zone}
      {...drag.target(`zone:${k}`, (dragged) => dropOnZone(dragged, k), { clearOnLeave: true })}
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
          unread={unreadOf(menu.server.id) > 0}
          muted={signals.isServerMuted(menu.server.id)}
          owner={menu.server.owner_id !== null && menu.server.owner_id === me?.id}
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
