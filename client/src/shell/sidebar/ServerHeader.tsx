import { useId, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { ChevronDown } from 'lucide-react';
import type { ServerDetail } from '@/foundation/records';
import { ContextMenu, MenuItem } from '@/foundation/ui/ContextMenu';
import { useBoostServer } from './mutations';
import { boostLabel, serverBadge } from './sidebarModel.pure';
import styles from './ChannelSidebar.module.css';

export type ServerDialog = 'invite' | 'create' | 'category' | 'server';

/** The server's banner or icon with its name; the whole header toggles the server menu. */
export function ServerHeader({
  serverId,
  detail,
  admin,
  canManageChannels,
  onDialog,
}: {
  serverId: string;
  detail: ServerDetail | undefined;
  admin: boolean;
  canManageChannels: boolean;
  onDialog(dialog: ServerDialog): void;
}) {
  const navigate = useNavigate();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const header = useRef<HTMLButtonElement>(null);
  const menuId = useId();
  const name = detail?.name ?? '';
  const closeMenu = () => setMenu(null);
  const toggleMenu = () => {
    if (menu) return closeMenu();
    const box = header.current?.parentElement?.getBoundingClientRect();
    setMenu({ x: (box?.left ?? 0) + 8, y: box?.bottom ?? 56 });
  };
  const choose = (dialog: ServerDialog) => () => {
    closeMenu();
    onDialog(dialog);
  };

  return (
    <div className={styles.header} style={detail?.server.banner ? { backgroundImage: `url(${detail.server.banner})` } : undefined}>
      {detail?.server.icon ? (
        <img className={styles.headerIcon} src={detail.server.icon} alt="" />
      ) : (
        <span className={styles.badge} aria-hidden="true">
          {serverBadge(name || '?')}
        </span>
      )}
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
          <MenuItem onSelect={choose('invite')}>Inviter des personnes</MenuItem>
          <MenuItem onSelect={choose('create')}>Créer un canal</MenuItem>
          {canManageChannels ? <MenuItem onSelect={choose('category')}>Créer une catégorie</MenuItem> : null}
          <MenuItem onSelect={choose('server')}>Paramètres du serveur</MenuItem>
          {admin ? <MenuItem onSelect={() => (closeMenu(), navigate(`/servers/${serverId}/admin`))}>Panel Admin</MenuItem> : null}
        </ContextMenu>
      ) : null}
    </div>
  );
}

const BOOST_TIERS = [
  { className: styles.boostBanner, mark: '⚡' },
  { className: styles.boostViolet, mark: '✨' },
  { className: styles.boostGold, mark: '👑' },
];

/** "⚡ Booster le serveur", and the server's boost level when it has one. */
export function BoostBar({ serverId, level, count }: { serverId: string; level: number; count: number }) {
  const boost = useBoostServer(serverId);
  const tier = level > 0 ? BOOST_TIERS[level >= 3 ? 2 : level === 2 ? 1 : 0] : undefined;
  return (
    <>
      <button type="button" className={styles.boost} onClick={() => boost.mutate()}>
        ⚡ Booster le serveur
      </button>
      {tier ? (
        <div className={tier.className} aria-label={`Niveau de boost ${level} — ${count} ${count > 1 ? 'boosts' : 'boost'}`}>
          {tier.mark} {boostLabel(level, count)}
        </div>
      ) : null}
    </>
  );
}
