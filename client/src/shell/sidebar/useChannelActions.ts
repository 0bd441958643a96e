import { serviceBase } from '@/foundation/serviceOrigin';
import type { Channel } from '@/foundation/records';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { copyText } from '@/foundation/ui/copyText';
import { useMutes, useNotificationStores, useToggleChannelMute } from '@/messaging';
import { useDeleteCategory, useDeleteChannel, useMoveChannel, useReorderChannels, useSetChannelHidden, useToggleChannelArchive } from './mutations';
import { channelLink, reorderWithinSection, type Section } from './sidebarModel.pure';

/** What the rows, the menus and drag and drop do to the channels of one server. */
export function useChannelActions(serverId: string) {
  const hide = useSetChannelHidden(serverId);
  const archive = useToggleChannelArchive(serverId);
  const remove = useDeleteChannel(serverId, { failure: { text: 'Erreur lors de la suppression' } });
  const removeCategory = useDeleteCategory(serverId);
  const reorder = useReorderChannels(serverId);
  const move = useMoveChannel(serverId);
  const mute = useToggleChannelMute();
  const { mutedChannels } = useMutes();
  const { unread } = useNotificationStores();

  return {
    setHidden: (c: Channel, hidden: boolean) => hide.mutate({ channelId: c.id, hide: hidden }),
    toggleArchive: (c: Channel) => archive.mutate(c.id),
    toggleMute: (c: Channel) => mute.mutate({ channelId: c.id, mute: !mutedChannels.has(c.id) }),
    markRead: (c: Channel) => unread.getState().markRead(c.id, serverId),
    copyLink: (c: Channel) => void copyText(channelLink(serviceBase(), serverId, c.id), 'Lien copié', 'Impossible de copier le lien'),

    async deleteChannel(c: Channel, definitive: boolean) {
      const ok = await confirmDialog({
        message: definitive ? `Supprimer définitivement #${c.name} ?` : `Supprimer #${c.name} ?`,
        danger: true,
        confirmLabel: 'Supprimer',
      });
      if (ok) remove.mutate(c.id);
    },

    async deleteCategory(section: Section<Channel>) {
      const ok = await confirmDialog({ message: `Supprimer la catégorie "${section.label}" ?`, danger: true, confirmLabel: 'Supprimer' });
      if (ok) removeCategory.mutate(section.key);
    },

    /** A drop on a row: reordered within its own section, moved into another. */
    dropOnRow(draggedId: string, draggedSection: string, target: Channel, section: Section<Channel>) {
      if (draggedId === target.id) return;
      if (draggedSection !== section.key) return move.mutate({ channelId: draggedId, categoryId: section.categoryId });
      const ids = reorderWithinSection(
        section.channels.map((c) => c.id),
        draggedId,
        target.id,
      );
      if (ids) reorder.mutate(ids);
    },

    moveTo: (draggedId: string, section: Section<Channel>) => move.mutate({ channelId: draggedId, categoryId: section.categoryId }),
  };
}

export type ChannelActions = ReturnType<typeof useChannelActions>;
