import { queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchActivityFeed } from './api';

export const ACTIVITY_PANEL_LIMIT = 50;

/** The panel's 50 newest entries, refreshed every 30 s while it is open. */
export const activityPanelQuery = () =>
  queryOptions({
    queryKey: qk.activityFeedPanel(),
    queryFn: () => fetchActivityFeed(ACTIVITY_PANEL_LIMIT),
    ...freshness(qk.activityFeedPanel()),
  });
