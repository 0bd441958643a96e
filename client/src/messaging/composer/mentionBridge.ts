// Other screens (the members panel's "Mentionner") put "@name " into the open composer through
// one window event, so they need no handle on it.

export const INSERT_MENTION_EVENT = 'lumenwick:insert-mention';

export interface InsertMentionDetail {
  username: string;
}

export function insertMention(username: string): void {
  window.dispatchEvent(new CustomEvent<InsertMentionDetail>(INSERT_MENTION_EVENT, { detail: { username } }));
}

// The timeline's "Modifier" takes a message into the composer's edit mode, as Up does for the
// user's last one; a composer of another channel ignores it.
export const EDIT_MESSAGE_EVENT = 'lumenwick:edit-message';

export interface EditMessageDetail {
  channelId: string;
  messageId: string;
  content: string;
}

export function requestEdit(detail: EditMessageDetail): void {
  window.dispatchEvent(new CustomEvent<EditMessageDetail>(EDIT_MESSAGE_EVENT, { detail }));
}
