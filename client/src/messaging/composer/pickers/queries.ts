import { queryOptions } from '@tanstack/react-query';
import { fetchStickers } from './api';

export const stickersKey = (serverId: string) => ['stickers', serverId] as const;

export const stickersQuery = (serverId: string) =>
  queryOptions({
    queryKey: stickersKey(serverId),
    queryFn: () => fetchStickers(serverId),
    staleTime: 30_000,
    enabled: serverId !== '',
  });
