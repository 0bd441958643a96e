import { qk } from '@/foundation/query/keys';
import { useApiMutation } from '@/foundation/query/useApiMutation';
import { createChannel, createServer, leaveServer, postForId } from './api';
import { applyTemplate, type QUICK_TEMPLATES, type TemplateData } from './templates';

/** `onLeft` is given here, not to `mutate`: the menu that asks is gone by the time the answer comes. */
export function useLeaveServer(onLeft: () => void) {
  return useApiMutation({
    mutationFn: leaveServer,
    invalidates: () => [qk.servers()],
    onSuccess: onLeft,
    failure: { text: 'Impossible de quitter le serveur' },
  });
}

/** A server from scratch, or from a template that brings its own channels (so it starts empty). */
export function useCreateServer() {
  return useApiMutation({
    mutationFn: async ({ name, template }: { name: string; template: TemplateData | null }) => {
      const id = await createServer(name, template !== null);
      if (template) await applyTemplate(postForId, id, template);
      return id;
    },
    invalidates: () => [qk.servers()],
  });
}

/** One of the quick templates: channels only; a channel that fails is skipped. */
export function useCreateFromQuickTemplate() {
  return useApiMutation({
    mutationFn: async ({ name, template }: { name: string; template: (typeof QUICK_TEMPLATES)[number] }) => {
      const id = await createServer(name, true);
      for (const c of template.channels) {
        try {
          await createChannel(id, { name: c.name, type: c.type });
        } catch {
          // Skipped; the others are still created.
        }
      }
      return id;
    },
    invalidates: () => [qk.servers()],
    success: 'Serveur créé depuis le template !',
    failure: { serverOr: 'Erreur lors de la création' },
  });
}
