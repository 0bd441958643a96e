import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { ContextMenu, MenuItem, MenuSeparator } from '@/foundation/ui/ContextMenu';
import { copyText } from '@/foundation/ui/copyText';
import ui from '@/foundation/ui/ui.module.css';
import { insertMention } from '../composer/mentionBridge';
import { openConversation } from './api';
import styles from './actions.module.css';

export interface AuthorMenuProps {
  user: { id: string; username: string };
  /** The message is the signed-in user's own: no conversation with oneself. */
  own: boolean;
  position: { x: number; y: number };
  onClose(): void;
}

export function AuthorMenu({ user, own, position, onClose }: AuthorMenuProps) {
  const navigate = useNavigate();
  const act = (fn: () => void) => () => {
    onClose();
    fn();
  };
  return (
    <ContextMenu x={position.x} y={position.y} onClose={onClose} label={`Actions pour ${user.username}`}>
      <MenuItem onSelect={act(() => navigate(`/users/${user.id}`))}>Voir le profil</MenuItem>
      <button
        type="button"
        role="menuitem"
        tabIndex={-1}
        className={`${ui.menuItem} ${styles.menuDisabled}`}
        disabled={own}
        onClick={act(() => {
          openConversation(user.id).then(
            (dmId) => navigate(`/dms/${dmId}`),
            () => toast.error("Impossible d'ouvrir la conversation"),
          );
        })}
      >
        Envoyer un message
      </button>
      <MenuItem onSelect={act(() => insertMention(user.username))}>Mentionner @{user.username}</MenuItem>
      <MenuSeparator />
      <MenuItem onSelect={act(() => void copyText(user.id, 'ID copié'))}>Copier l'ID</MenuItem>
    </ContextMenu>
  );
}
