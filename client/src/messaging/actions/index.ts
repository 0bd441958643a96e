// A message's action dialogs and hooks, for the timeline to mount.
export { ForwardDialog, type ForwardDialogProps } from './ForwardDialog';
export { ReportDialog } from './ReportDialog';
export { ReminderPopover, type ReminderPopoverProps } from './ReminderPopover';
export { EditHistoryDialog } from './EditHistoryDialog';
export { ProfilePopover, type ProfilePopoverProps } from './ProfilePopover';
export { AuthorMenu, type AuthorMenuProps } from './AuthorMenu';
export { useSaveMessage, useTranslate } from './mutations';
export { registerReminderToast } from './events';
export type { SaveTarget } from './api';
