import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { qk } from '@/foundation/query/keys';
import { failureText, useApiMutation, type FailureToast } from '@/foundation/query/useApiMutation';
import { toast } from 'sonner';
import {
  addForumTag,
  boostServer,
  createCategory,
  createChannel,
  deleteCategory,
  deleteChannel,
  moveChannel,
  removeForumTag,
  reorderChannels,
  setChannelHidden,
  toggleChannelArchive,
  updateChannel,
  type ChannelBody,
} from './api';
import { forumTagsQuery } from './queries';

// Every change of the list shows when the server's details come back.
const theServer = (serverId: string) => () => [qk.server(serverId)];

export function useSetChannelHidden(serverId: string) {
  return useApiMutation({
    mutationFn: ({ channelId, hide }: { channelId: string; hide: boolean }) => setChannelHidden(channelId, hide),
    invalidates: theServer(serverId),
    failure: ({ hide }) => ({ text: hide ? 'Erreur lors du masquage' : "Erreur lors de l'affichage" }),
  });
}

export function useToggleChannelArchive(serverId: string) {
  return useApiMutation({
    mutationFn: (channelId: string) => toggleChannelArchive(serverId, channelId),
    invalidates: theServer(serverId),
    failure: { text: "Erreur lors de l'archivage" },
  });
}

export function useDeleteChannel(serverId: string, feedback: { success?: string; failure: FailureToast }) {
  return useApiMutation({
    mutationFn: (channelId: string) => deleteChannel(serverId, channelId),
    invalidates: theServer(serverId),
    ...feedback,
  });
}

export function useDeleteCategory(serverId: string) {
  return useApiMutation({
    mutationFn: (categoryId: string) => deleteCategory(serverId, categoryId),
    invalidates: () => [qk.server(serverId), qk.categories(serverId)],
    failure: { text: 'Erreur lors de la suppression' },
  });
}

export function useReorderChannels(serverId: string) {
  return useApiMutation({
    mutationFn: (channelIds: string[]) => reorderChannels(serverId, channelIds),
    invalidates: theServer(serverId),
    failure: { text: 'Erreur lors du déplacement' },
  });
}

export function useMoveChannel(serverId: string) {
  return useApiMutation({
    mutationFn: ({ channelId, categoryId }: { channelId: string; categoryId: string | null }) => moveChannel(channelId, categoryId),
    invalidates: theServer(serverId),
    failure: { text: 'Erreur lors du déplacement du canal' },
  });
}

export function useBoostServer(serverId: string) {
  return useApiMutation({
    mutationFn: () => boostServer(serverId),
    invalidates: theServer(serverId),
    failure: { text: 'Impossible de booster' },
  });
}

export function useCreateChannel(serverId: string) {
  return useApiMutation({
    mutationFn: (body: ChannelBody & { name: string }) => createChannel(serverId, body),
    invalidates: theServer(serverId),
    success: (_data, body) => `Canal #${body.name} créé !`,
  });
}

export function useUpdateChannel(serverId: string, channelId: string) {
  return useApiMutation({
    mutationFn: (body: ChannelBody) => updateChannel(serverId, channelId, body),
    invalidates: theServer(serverId),
    success: 'Canal mis à jour',
  });
}

export function useCreateCategory(serverId: string) {
  return useApiMutation({
    mutationFn: (name: string) => createCategory(serverId, name),
    invalidates: () => [qk.server(serverId), qk.categories(serverId)],
    success: (_data, name) => `Catégorie ${name} créée !`,
  });
}

/**
 * A forum's tags, loaded from the server and edited in place: a chip changes at once, and a
 * refusal puts that one chip back where it was and says why (changes made meanwhile stay).
 */
export function useForumTags(channelId: string, enabled: boolean) {
  const loaded = useQuery(forumTagsQuery(channelId, enabled)).data;
  const [chips, setChips] = useState<string[]>([]);
  const [newTag, setNewTag] = useState('');
  const [shown, setShown] = useState<string[] | undefined>(undefined);
  if (loaded !== shown) {
    setShown(loaded);
    if (loaded) setChips(loaded);
  }
  const refused = (error: unknown) => toast.error(failureText(error));
  function add(tag: string) {
    setChips((c) => [...c, tag]);
    addForumTag(channelId, tag).catch((error: unknown) => {
      setChips((c) => c.filter((x) => x !== tag));
      refused(error);
    });
  }
  function remove(tag: string) {
    const at = chips.indexOf(tag);
    setChips((c) => c.filter((x) => x !== tag));
    removeForumTag(channelId, tag).catch((error: unknown) => {
      setChips((c) => (c.includes(tag) ? c : [...c.slice(0, at), tag, ...c.slice(at)]));
      refused(error);
    });
  }
  return { chips, add, remove, newTag, setNewTag };
}

export type ForumTagsState = ReturnType<typeof useForumTags>;
