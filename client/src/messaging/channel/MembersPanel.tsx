import { useId, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { useStore } from 'zustand';
import { toast } from 'sonner';
import { useFoundationStores } from '@/foundation/stores';
import { ContextMenu, MenuItem, MenuSeparator, isMenuKey, menuPointFor, useLongPress } from '@/foundation/ui/ContextMenu';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { copyText } from '@/foundation/ui/copyText';
import { insertMention } from '../composer/mentionBridge';
import { openConversation } from './api';
import { groupMembers, memberActivity, memberLabel, memberName, type MemberRow } from './channelView.pure';
import { useKickMember } from './mutations';
import { membersQuery } from './queries';
import styles from './channel.module.css';

interface MenuAt {
  row: MemberRow;
  x: number;
  y: number;
}

export function MembersPanel({ serverId, selfId, viewerOwns }: { serverId: string; selfId: string | null; viewerOwns: boolean }) {
  const members = useQuery(membersQuery(serverId));
  const { presence } = useFoundationStores();
  const live = useStore(presence, (s) => s.statuses);
  const [filter, setFilter] = useState('');
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const filterId = useId();
  // Kept here: the menu is gone by the time the confirmation answers.
  const kick = useKickMember(serverId);
  const { online, offline } = groupMembers(members.data ?? [], live, filter);
  const nobody = members.data !== undefined && online.length === 0 && offline.length === 0;

  const group = (title: string, rows: MemberRow[]) =>
    rows.length === 0 ? null : (
      <section className={styles.memberGroup} aria-label={title}>
        <h3>{title}</h3>
        <ul>
          {rows.map((row) => (
            <MemberItem key={row.member.user_id} row={row} onMenu={(x, y) => setMenu({ row, x, y })} />
          ))}
        </ul>
      </section>
    );

  return (
    <aside className={styles.panel} aria-label="Liste des membres">
      <h2 className={styles.panelTitle}>Membres</h2>
      <div className={styles.panelFilter}>
        <label htmlFor={filterId} className={styles.hidden}>
          Rechercher un membre…
        </label>
        <input id={filterId} type="search" placeholder="Rechercher un membre…" value={filter} onChange={(e) => setFilter(e.target.value)} />
      </div>
      <div className={styles.panelBody}>
        {members.isPending ? <p className={styles.muted}>Chargement...</p> : null}
        {nobody ? <p className={styles.muted}>Aucun membre trouvé</p> : null}
        {group(`En ligne — ${online.length}`, online)}
        {group(`Hors ligne — ${offline.length}`, offline)}
      </div>
      {menu ? <MemberMenu at={menu} onKick={(id) => kick.mutate(id)} canKick={viewerOwns && menu.row.member.user_id !== selfId} onClose={() => setMenu(null)} /> : null}
    </aside>
  );
}

function MemberItem({ row, onMenu }: { row: MemberRow; onMenu(x: number, y: number): void }) {
  const { member, status } = row;
  const longPress = useLongPress(onMenu);
  const activity = memberActivity(member);
  const dimmed = status === 'offline' || status === 'invisible';
  return (
    <li className={dimmed ? `${styles.member} ${styles.memberOff}` : styles.member}>
      <span className={styles.avatar} aria-hidden="true">
        {member.avatar ? <img src={member.avatar} alt="" /> : (memberName(member)[0] ?? '?').toUpperCase()}
        <span className={`${styles.dot} ${styles[`dot_${status}`] ?? ''}`} />
      </span>
      <span className={styles.memberText} aria-hidden="true">
        <span className={styles.memberName}>
          {memberName(member)}
          {member.is_owner ? ' 👑' : ''}
        </span>
        {activity ? <span className={styles.memberActivity}>{activity}</span> : null}
      </span>
      {/* Laid over the row: its name is the label alone, what shows is drawn beside it. */}
      <button
        type="button"
        className={styles.memberHit}
        aria-label={memberLabel(row)}
        aria-haspopup="menu"
        onContextMenu={(e) => {
          e.preventDefault();
          onMenu(e.clientX, e.clientY);
        }}
        onKeyDown={(e) => {
          if (!isMenuKey(e)) return;
          e.preventDefault();
          const p = menuPointFor(e.currentTarget);
          onMenu(p.x, p.y);
        }}
        {...longPress}
      />
    </li>
  );
}

function MemberMenu({ at, onKick, canKick, onClose }: { at: MenuAt; onKick(userId: string): void; canKick: boolean; onClose(): void }) {
  const navigate = useNavigate();
  const { member } = at.row;
  const name = memberName(member);
  const act = (fn: () => void) => () => {
    onClose();
    fn();
  };
  return (
    <ContextMenu x={at.x} y={at.y} onClose={onClose} label={`Actions pour ${name}`}>
      <MenuItem onSelect={act(() => navigate(`/users/${member.user_id}`))}>Voir le profil</MenuItem>
      <MenuItem
        onSelect={act(() => {
          openConversation(member.user_id).then(
            (dmId) => navigate(`/dms/${dmId}`),
            () => toast.error("Impossible d'ouvrir la conversation"),
          );
        })}
      >
        Envoyer un message
      </MenuItem>
      <MenuItem onSelect={act(() => insertMention(name))}>Mentionner</MenuItem>
      <MenuSeparator />
      <MenuItem onSelect={act(() => void copyText(member.user_id, 'ID copié'))}>Copier l'ID</MenuItem>
      {canKick ? (
        <>
          <MenuSeparator />
          <MenuItem
            danger
            onSelect={act(async () => {
              const ok = await confirmDialog({ title: 'Expulser', message: `Expulser ${name} ?`, confirmLabel: 'Expulser', danger: true });
              if (ok) onKick(member.user_id);
            })}
          >
            Expulser
          </MenuItem>
        </>
      ) : null}
    </ContextMenu>
  );
}
