import { lazy, Suspense, useMemo, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useMatch, useNavigate } from 'react-router';
import { ChevronDown, ChevronRight, Plus, X } from 'lucide-react';
import { computeRights, InviteDialog, ServerSettingsDialog } from '@/community';
import { KEYS, readCollapsedCategories, writeQuietly } from '@/foundation/prefs/localPrefs';
import { isTextLike, type Channel } from '@/foundation/records';
import { categoriesQuery, serverQuery } from '@/foundation/servers/queries';
import { useAuthStore, useDraftStore, useTypingStore } from '@/foundation/stores';
import { isMenuKey, menuPointFor } from '@/foundation/ui/ContextMenu';
import { useDragReorder } from '@/foundation/ui/useDragReorder';
import { useWindowEvent } from '@/foundation/ui/useWindowEvent';
import { channelMessagesQuery, mentionsQuery, useMutes, useUnreadCounts } from '@/messaging';
import { ArchivedRow, ChannelRow } from './ChannelRow';
import { ChannelMenu, SectionMenu, type RowMenuAt, type SectionMenuAt } from './ChannelMenus';
import { BoostBar, ServerHeader, type ServerDialog } from './ServerHeader';
import { useChannelActions } from './useChannelActions';
import { ARCHIVED, buildSections, sectionRows, type Section } from './sidebarModel.pure';
import styles from './ChannelSidebar.module.css';

// Dialogs load on first use, not with the first screen.
const CreateChannelDialog = lazy(() => import('./dialogs/CreateChannelDialog').then((m) => ({ default: m.CreateChannelDialog })));
const ChannelSettingsDialog = lazy(() => import('./dialogs/ChannelSettingsDialog').then((m) => ({ default: m.ChannelSettingsDialog })));
const CreateCategoryDialog = lazy(() => import('./dialogs/CreateCategoryDialog').then((m) => ({ default: m.CreateCategoryDialog })));

type Dialog =
  { kind: 'create'; categoryId: string | null } | { kind: 'settings'; channel: Channel } | { kind: 'invite' } | { kind: 'server' } | { kind: 'category' } | null;

interface Dragged {
  id: string;
  section: string;
}

/** The channel column's server mode: header, menu, sections of channels, dialogs. */
export function ChannelSidebar({ serverId, onNavigate, onSplit }: { serverId: string; onNavigate?(): void; onSplit?(channelId: string): void }) {
  const detail = useQuery(serverQuery(serverId));
  const { data: categories = [] } = useQuery(categoriesQuery(serverId));
  const me = useAuthStore((s) => s.user);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const currentChannel = useMatch('/servers/:serverId/channels/:channelId')?.params.channelId ?? null;
  const drafts = useDraftStore((s) => s.drafts);
  const typing = useTypingStore((s) => s.typing);
  const { counts } = useUnreadCounts();
  const { mutedChannels, mutedServers } = useMutes();
  const mentions = useQuery(mentionsQuery());
  const mentionedChannels = useMemo(() => new Set((mentions.data ?? []).map((m) => m.channel_id)), [mentions.data]);
  const actions = useChannelActions(serverId);
  const drag = useDragReorder<Dragged>();

  const [filterState, setFilterState] = useState({ serverId, text: '' });
  const filter = filterState.serverId === serverId ? filterState.text : '';
  const setFilter = (text: string) => setFilterState({ serverId, text });
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>(() => readCollapsedCategories());
  const [dialog, setDialog] = useState<Dialog>(null);
  const [showHidden, setShowHidden] = useState(false);
  const [rowMenu, setRowMenu] = useState<RowMenuAt | null>(null);
  const [sectionMenu, setSectionMenu] = useState<SectionMenuAt | null>(null);

  useWindowEvent('lumenwick:open-server-settings', () => setDialog({ kind: 'server' }));

  const data = detail.data;
  const channels = useMemo(() => data?.channels ?? [], [data]);
  const rights = computeRights(data, me?.id);
  const admin = rights.isOwnerOrAdmin;
  const sections = useMemo(() => buildSections(channels, categories), [channels, categories]);
  const hidden = channels.filter((c) => c.hidden && !c.archived);
  const archived = channels.filter((c) => c.archived);
  const name = data?.name ?? '';
  const unreadIn = (c: Channel) => counts[c.id] ?? 0;

  function toggleSection(key: string) {
    const next = { ...collapsed, [key]: !collapsed[key] };
    setCollapsed(next);
    writeQuietly(KEYS.collapsedCats, JSON.stringify(next));
  }

  const open = (c: Channel) => {
    navigate(`/servers/${serverId}/channels/${c.id}`);
    onNavigate?.();
  };

  const row = (c: Channel, section: Section<Channel> | null, dim = false) => {
    const current = c.id === currentChannel;
    const muted = mutedChannels.has(c.id) || mutedServers.has(serverId);
    return (
      <ChannelRow
        key={c.id}
        channel={c}
        marks={{
          current,
          dim,
          admin,
          typing: !current && Object.keys(typing[c.id] ?? {}).length > 0,
          draft: !current && !!drafts[c.id],
          muted,
          mentioned: !current && mentionedChannels.has(c.id),
          unread: current || muted ? 0 : unreadIn(c),
          dropLine: drag.over === c.id,
        }}
        drag={
          admin && section
            ? {
                ...drag.source({ id: c.id, section: section.key }),
                ...drag.target(c.id, (d) => actions.dropOnRow(d.id, d.section, c, section), { always: true }),
              }
            : null
        }
        onOpen={() => open(c)}
        onMiddle={() => (c.type === 'text' || c.type === 'announcement') && onSplit?.(c.id)}
        onMenu={(x, y, touch) => setRowMenu({ channel: c, x, y, touch })}
        onSettings={() => setDialog({ kind: 'settings', channel: c })}
        onArchive={() => actions.toggleArchive(c)}
        onHide={() => actions.setHidden(c, !c.hidden)}
        onPrefetch={() => {
          if (!current && isTextLike(c.type)) void queryClient.prefetchQuery(channelMessagesQuery(serverId, c.id));
        }}
      />
    );
  };

  const noChannels = channels.filter((c) => !c.archived && !c.hidden).length === 0;
  const visibleSections = sections
    .map((s) => ({ section: s, rows: sectionRows(s, !!collapsed[s.key], filter, (c) => unreadIn(c) > 0) }))
    .filter(({ rows }) => !filter.trim() || rows.length > 0);

  return (
    <div className={styles.sidebar}>
      <ServerHeader
        serverId={serverId}
        detail={data}
        admin={admin}
        canManageChannels={rights.canManageChannels}
        onDialog={(kind: ServerDialog) => setDialog(kind === 'create' ? { kind, categoryId: null } : { kind })}
      />
      <BoostBar serverId={serverId} level={data?.boost_level ?? 0} count={data?.boost_count ?? 0} />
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
              {...(admin ? drag.target(`section:${section.key}`, (d) => actions.moveTo(d.id, section)) : {})}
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
                  <ArchivedRow key={c.id} channel={c} onRestore={() => actions.toggleArchive(c)} onMenu={(x, y) => setRowMenu({ channel: c, x, y, touch: false })} />
                ))
              : null}
          </div>
        ) : null}
      </div>

      {rowMenu ? (
        <ChannelMenu
          at={rowMenu}
          admin={admin}
          muted={mutedChannels.has(rowMenu.channel.id)}
          actions={actions}
          onSettings={(channel) => setDialog({ kind: 'settings', channel })}
          onClose={() => setRowMenu(null)}
        />
      ) : null}
      {sectionMenu ? (
        <SectionMenu
          at={sectionMenu}
          admin={admin}
          actions={actions}
          onCreate={(categoryId) => setDialog({ kind: 'create', categoryId })}
          onClose={() => setSectionMenu(null)}
        />
      ) : null}

      <Suspense fallback={null}>
        {dialog?.kind === 'create' ? <CreateChannelDialog serverId={serverId} categoryId={dialog.categoryId} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'settings' ? <ChannelSettingsDialog serverId={serverId} channel={dialog.channel} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'invite' ? <InviteDialog serverId={serverId} serverName={name} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'category' ? <CreateCategoryDialog serverId={serverId} onClose={() => setDialog(null)} /> : null}
        {dialog?.kind === 'server' ? (
          <ServerSettingsDialog serverId={serverId} name={name} description={data?.server.description ?? ''} onClose={() => setDialog(null)} />
        ) : null}
      </Suspense>
    </div>
  );
}
