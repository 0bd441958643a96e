// The dialogs a row's actions open, one at a time; they belong to the list and go with it.
import { AuthorMenu, EditHistoryDialog, ForwardDialog, ProfilePopover, ReminderPopover, ReportDialog } from '../actions';
import type { Point } from './MessageRow';
import styles from './timeline.module.css';

export type ActionDialog =
  | { kind: 'forward' | 'report' | 'history'; messageId: string }
  | { kind: 'remind'; messageId: string; at: DOMRect | null }
  | { kind: 'profile'; userId: string; at: Point }
  | { kind: 'author'; user: { id: string; username: string }; own: boolean; at: Point };

export function ActionDialogs({ dialog, serverId, channelId, onClose }: { dialog: ActionDialog; serverId: string; channelId: string; onClose(): void }) {
  switch (dialog.kind) {
    case 'forward':
      return <ForwardDialog messageId={dialog.messageId} sourceServerId={serverId} sourceChannelId={channelId} onClose={onClose} />;
    case 'report':
      return <ReportDialog messageId={dialog.messageId} onClose={onClose} />;
    case 'history':
      return <EditHistoryDialog messageId={dialog.messageId} onClose={onClose} />;
    case 'remind': {
      // The popover hangs under the corner of what holds it: a box over the button that opened it.
      const at = dialog.at;
      const style = at
        ? { left: at.left, top: at.top, width: at.width, height: at.height }
        : { left: window.innerWidth / 2, top: window.innerHeight / 3, width: 0, height: 0 };
      return (
        <div className={styles.reminderAnchor} style={style} data-picker>
          <ReminderPopover messageId={dialog.messageId} onClose={onClose} />
        </div>
      );
    }
    case 'profile':
      return <ProfilePopover userId={dialog.userId} anchor={dialog.at} onClose={onClose} />;
    case 'author':
      return <AuthorMenu user={dialog.user} own={dialog.own} position={dialog.at} onClose={onClose} />;
  }
}
