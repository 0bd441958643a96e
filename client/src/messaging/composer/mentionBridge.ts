// Other screens (the members panel's "Mentionner") put "@name " into the open composer through
// one window event, so they need no handle on it.

export const INSERT_MENTION_EVENT = 'lumenwick:insert-mention';

export interface InsertMentionDetail {
  username: string;
}

export function insertMention(username: string): void {
  window.dispatchEvent(new CustomEvent<InsertMentionDetail>(INSERT_MENTION_EVENT, { detail: { username } }));
}
