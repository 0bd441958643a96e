import { useApiMutation } from '@/foundation/query/useApiMutation';
import { uploadSticker } from './api';
import { stickersKey } from './queries';

export function useUploadSticker(serverId: string) {
  return useApiMutation({
    mutationFn: ({ name, file }: { name: string; file: File }) => uploadSticker(serverId, name, file),
    invalidates: () => [stickersKey(serverId)],
    success: 'Sticker ajouté',
    failure: { serverOr: 'Erreur upload' },
  });
}
