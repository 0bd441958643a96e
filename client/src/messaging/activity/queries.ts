import { infiniteQueryOptions, queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchActivityFeed } from './api';
import { ACTIVITY_PAGE_SIZE, nextActivityOffset } from './activity.pure';

export const ACTIVITY_PANEL_LIMIT = 50;

/** The panel's 50 newest entries, refreshed every 30 s while it is open. */
export const activityPanelQuery = () =>
  queryOptions({
    queryKey: qk.activityFeedPanel(),
    queryFn: () => fetchActivityFeed(ACTIVITY_PANEL_LIMIT),
    ...freshness(qk.activityFeedPanel()),
  });

/** The activity page, 20 at a time. */
export const activityPagesQuery = () =>
  infiniteQueryOptions({
    queryKey: ['activity-feed-pages'] as const,
    queryFn: ({ pageParam }) => fetchActivityFeed(ACTIVITY_PAGE_SIZE, pageParam),
    initialPageParam: 0,
    getNextPageParam: (last, pages) =>
      nextActivityOffset(
        last.length,
        pages.reduce((n, p) => n + p.length, 0),
      ),
  });
