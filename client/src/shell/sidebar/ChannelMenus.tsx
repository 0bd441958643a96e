import type { Channel } from '@/foundation/records';
import { ContextMenu, MenuItem, MenuSeparator } from '@/foundation/ui/ContextMenu';
import type { ChannelActions } from './useChannelActions';
import type { Section } from './sidebarModel.pure';

export interface RowMenuAt {
  channel: Channel;
  x: number;
  y: number;
  /** Opened by a touch hold: the deletion is left out. */
  touch: boolean;
}

/** The channel's context menu; each entry closes it before acting. */
export function ChannelMenu({
  at,
  admin,
  muted,
  actions,
  onSettings,
  onClose,
}: {
  at: RowMenuAt;
  admin: boolean;
  muted: boolean;
  actions: ChannelActions;
  onSettings(channel: Channel): void;
  onClose(): void;
}) {
  const c = at.channel;
  const act = (fn: () => void) => () => {
    onClose();
    fn();
  };
  return (
    <ContextMenu x={at.x} y={Math.min(at.y, window.innerHeight - 280)} onClose={onClose} label={`Canal ${c.name}`}>
      {c.archived ? (
        <>
          <MenuItem onSelect={act(() => actions.toggleArchive(c))}>Restaurer le canal</MenuItem>
          <MenuItem danger onSelect={act(() => void actions.deleteChannel(c, true))}>
            Supprimer définitivement
          </MenuItem>
        </>
      ) : (
        <>
          <MenuItem onSelect={act(() => actions.markRead(c))}>Marquer comme lu</MenuItem>
          <MenuItem onSelect={act(() => actions.toggleMute(c))}>{muted ? 'Activer les notifications' : 'Désactiver les notifications'}</MenuItem>
          <MenuItem onSelect={act(() => actions.copyLink(c))}>Copier le lien</MenuItem>
          <MenuSeparator />
          <MenuItem onSelect={act(() => onSettings(c))}>Paramètres du canal</MenuItem>
          {admin ? (
            <>
              <MenuItem onSelect={act(() => actions.setHidden(c, !c.hidden))}>{c.hidden ? 'Afficher le canal' : 'Masquer le canal'}</MenuItem>
              <MenuItem onSelect={act(() => actions.toggleArchive(c))}>Archiver</MenuItem>
              {!at.touch ? (
                <>
                  <MenuSeparator />
                  <MenuItem danger onSelect={act(() => void actions.deleteChannel(c, false))}>
                    Supprimer le canal
                  </MenuItem>
                </>
              ) : null}
            </>
          ) : null}
        </>
      )}
    </ContextMenu>
  );
}

export interface SectionMenuAt {
  section: Section<Channel>;
  x: number;
  y: number;
}

export function SectionMenu({
  at,
  admin,
  actions,
  onCreate,
  onClose,
}: {
  at: SectionMenuAt;
  admin: boolean;
  actions: ChannelActions;
  onCreate(categoryId: string | null): void;
  onClose(): void;
}) {
  const { section } = at;
  return (
    <ContextMenu x={at.x} y={at.y} onClose={onClose} label={`Section ${section.label}`}>
      <MenuItem onSelect={() => (onClose(), onCreate(section.categoryId))}>Créer un canal</MenuItem>
      {admin && section.categoryId ? (
        <MenuItem danger onSelect={() => (onClose(), void actions.deleteCategory(section))}>
          Supprimer la catégorie
        </MenuItem>
      ) : null}
    </ContextMenu>
  );
}
