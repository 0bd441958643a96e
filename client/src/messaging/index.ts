// What the rest of the client may use of messaging. Screens are exported lazily, so that
// importing this file never pulls a screen into the first bundle.
import { lazy } from '@/foundation/ui/lazyScreen';
export { RichContentContext, type RichContentEnv } from './markdown/context';
export { fetchPreview } from './preview/api';

export {
  createNotificationStores,
  clearNotificationStores,
  NotificationStoresProvider,
  useNotificationStores,
  useUnreadCounts,
  useMutes,
  type NotificationStores,
} from './notifications/stores';
export { countLabel } from './notifications/unreadStore';
export { registerUnreadCounting } from './events';
export { mentionsQuery } from './notifications/queries';
export { useMarkServerRead, useToggleChannelMute, useToggleFocusMode, useToggleServerMute } from './notifications/mutations';
export { ActivityPanel } from './activity/ActivityPanel';
export { channelMessagesQuery } from './timeline/queries';
export { createMessageStore, type MessageStore, type MessageState } from './timeline/messageStore';
export { MessageStoreProvider, useMessageStore, useChannelWindow, useChannelTyping } from './timeline/stores';
export { lastOwnMessage } from './timeline/messageStore.pure';
export type { Message, Attachment, Reaction } from './timeline/message';
export const SavedPage = lazy(() => import('./saved/SavedPage').then((m) => ({ default: m.SavedPage })));
export const ActivityPage = lazy(() => import('./activity/ActivityPage').then((m) => ({ default: m.ActivityPage })));
export { registerReminderToast } from './actions/events';
export { ProfilePopover, type ProfilePopoverProps } from './actions/ProfilePopover';
export const ChannelView = lazy(() => import('./channel/ChannelView').then((m) => ({ default: m.ChannelView })));
export { useChannelTimeline, useTimelineEvents, type ChannelTimeline } from './timeline/useChannelTimeline';
export { uploadAttachments, uploadWithProgress, attachmentsForm, attachmentsSize, uploadsInFlight } from './composer/upload';
export type { ComposerAttachment } from './composer/attachments';
export { insertMention, INSERT_MENTION_EVENT, type InsertMentionDetail } from './composer/mentionBridge';
export { MessageList, type MessageListProps } from './timeline/MessageList';
export { MentionsButton } from './notifications/mentions/MentionsButton';
export { registerNotifications, type NotifyDeps } from './notifications/notify/register';
export { watchUnreadTitle, pageTitlePorts } from './notifications/notify/unreadTitle';
export { showRouteToast } from './notifications/notify/RouteToast';
export { SoundPlayer, pageSoundPlayer } from './notifications/notify/soundPlayer';
export { showSystemNotification, notificationsPermitted, pageNotificationEnv } from './notifications/notify/systemNotification';
export { ownNickname, conversationMuted } from './notifications/notify/cached.pure';
