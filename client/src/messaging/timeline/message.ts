// The message record, as history pages, MESSAGE_CREATE, pins and search send it; decoded once
// where it enters the client so that lists and rows read values, never guard them.
import { asObject, count, flag, id, list, text, textOrNull } from '@/foundation/decode';
import { idText } from '@/foundation/records';

export interface Attachment {
  id: string;
  url: string;
  filename: string;
  content_type: string;
  size: number;
  expires_at: string | null;
}

export interface Reaction {
  emoji: string;
  count: number;
  me: boolean;
}

export interface Message {
  id: string;
  channel_id: string;
  author_id: string;
  author_username: string;
  author_avatar: string | null;
  author_verified: boolean;
  author_is_bot: boolean;
  content: string | null;
  created_at: string;
  edited_at: string | null;
  expires_at: string | null;
  pinned: boolean;
  reply_to: string | null;
  reply_to_username: string | null;
  reply_to_content: string | null;
  forward_from_id: string | null;
  forward_from_username: string | null;
  attachments: Attachment[];
  reactions: Reaction[];
  poll_id: string | null;
  type?: string;
  /** Set by the server when the author held the right to notify everyone. */
  mention_everyone: boolean;
}

type Raw = Record<string, unknown>;

export function decodeAttachment(raw: Raw): Attachment {
  return {
    id: id(raw.id),
    url: text(raw.url),
    filename: text(raw.filename),
    content_type: text(raw.content_type, 'application/octet-stream'),
    size: count(raw.size),
    expires_at: textOrNull(raw.expires_at),
  };
}

function decodeReaction(raw: Raw): Reaction {
  return { emoji: text(raw.emoji), count: Math.max(1, count(raw.count)), me: flag(raw.me) };
}

export function decodeMessage(value: unknown): Message {
  const raw = asObject(value);
  const message: Message = {
    id: id(raw.id),
    channel_id: id(raw.channel_id),
    author_id: id(raw.author_id),
    author_username: text(raw.author_username),
    author_avatar: textOrNull(raw.author_avatar),
    author_verified: flag(raw.author_verified),
    author_is_bot: flag(raw.author_is_bot),
    content: textOrNull(raw.content),
    created_at: text(raw.created_at),
    edited_at: textOrNull(raw.edited_at),
    expires_at: textOrNull(raw.expires_at),
    pinned: flag(raw.pinned),
    reply_to: idText(raw.reply_to),
    reply_to_username: textOrNull(raw.reply_to_username),
    reply_to_content: textOrNull(raw.reply_to_content),
    forward_from_id: idText(raw.forward_from_id),
    forward_from_username: textOrNull(raw.forward_from_username),
    attachments: list(raw.attachments, decodeAttachment),
    reactions: list(raw.reactions, decodeReaction),
    poll_id: idText(raw.poll_id),
    mention_everyone: flag(raw.mention_everyone),
  };
  if (typeof raw.type === 'string') message.type = raw.type;
  return message;
}

/** A page or list of messages; anything that is not a list reads as empty. */
export function decodeMessages(value: unknown): Message[] {
  return list(value, decodeMessage);
}
