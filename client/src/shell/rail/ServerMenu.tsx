import type { ServerSummary } from '@/foundation/records';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { ContextMenu, MenuGroup, MenuItem, MenuSeparator } from '@/foundation/ui/ContextMenu';
import { copyText } from '@/foundation/ui/copyText';
import ui from '@/foundation/ui/ui.module.css';
import { useMarkServerRead, useToggleServerMute } from '@/messaging';
import { useLeaveServer } from './mutations';
import { addToFolder, folderOf, folderOfOne, freshFolder, removeFromFolder, type Folders } from './railModel.pure';

export interface ServerMenuAt {
  server: ServerSummary;
  x: number;
  y: number;
}

/** A server's context menu in the rail; each entry closes it before acting. */
export function ServerMenu({
  menu,
  folders,
  unread,
  muted,
  owner,
  onClose,
  onFolders,
  onNavigate,
}: {
  menu: ServerMenuAt;
  folders: Folders;
  unread: boolean;
  muted: boolean;
  owner: boolean;
  onClose(): void;
  onFolders(next: Folders, expand?: string): void;
  onNavigate(path: string): void;
}) {
  const { server } = menu;
  const markRead = useMarkServerRead();
  const toggleMute = useToggleServerMute();
  const leave = useLeaveServer(() => onNavigate('/friends'));
  const inFolder = folderOf(folders, server.id);
  const act = (fn: () => void | Promise<void>) => () => {
    onClose();
    void fn();
  };
  function newFolder() {
    const { id, color } = freshFolder();
    onFolders(folderOfOne(folders, server.id, id, color), id);
  }
  async function leaveServer() {
    const ok = await confirmDialog({ message: `Quitter le serveur "${server.name}" ?`, danger: true, confirmLabel: 'Quitter' });
    if (ok) leave.mutate(server.id);
  }
  return (
    <ContextMenu x={menu.x} y={menu.y} onClose={onClose} label={`Serveur ${server.name}`}>
      {unread ? <MenuItem onSelect={act(() => markRead.mutate(server.id))}>Marquer comme lu</MenuItem> : null}
      <MenuItem
        onSelect={act(() => {
          onNavigate(`/servers/${server.id}`);
          window.setTimeout(() => window.dispatchEvent(new Event('lumenwick:open-server-settings')), 350);
        })}
      >
        Paramètres du serveur
      </MenuItem>
      {/* A refused clipboard says nothing: the toast would lie. */}
      <MenuItem onSelect={act(() => void copyText(server.id, 'ID copié'))}>Copier l&apos;ID</MenuItem>
      <MenuItem onSelect={act(() => toggleMute.mutate({ serverId: server.id, mute: !muted }))}>{muted ? 'Réactiver les notifications' : 'Mettre en sourdine'}</MenuItem>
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
          <MenuItem danger onSelect={act(leaveServer)}>
            Quitter le serveur
          </MenuItem>
        </>
      ) : null}
    </ContextMenu>
  );
}
