// Whether an incoming message speaks to the signed-in user.

export interface Me {
  id: string;
  username: string;
  /** The user's nickname in the message's server, when the client knows it. */
  nickname?: string | null;
}

export interface ServerMessageText {
  content: string | null;
  reply_to: string | null;
  reply_to_username: string | null;
  /** Set by the server only when the author may notify everyone. */
  mention_everyone: boolean;
}

export interface ServerMention {
  direct: boolean;
  reply: boolean;
  broadcast: boolean;
}

const NAME_CHAR = /[A-Za-z0-9_]/;

/** "@name" followed by the end of the text or by anything that cannot continue a name. Case-sensitive. */
export function mentionsName(text: string, name: string | null | undefined): boolean {
  if (!name) return false;
  const needle = `@${name}`;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
    const next = text.charAt(at + needle.length);
    if (next === '' || !NAME_CHAR.test(next)) return true;
  }
  return false;
}

/** Null when the message is not a mention of any kind. */
export function serverMention(message: ServerMessageText, me: Me): ServerMention | null {
  const text = message.content ?? '';
  const direct = mentionsName(text, me.username) || mentionsName(text, me.nickname);
  const reply = message.reply_to !== null && message.reply_to !== '' && message.reply_to_username === me.username;
  // The text alone would let anyone ping everyone: the server's flag says the author had the right.
  const broadcast = message.mention_everyone && (text.includes('@everyone') || text.includes('@here'));
  return direct || reply || broadcast ? { direct, reply, broadcast } : null;
}

/** In a group only the user's name and "@everyone" count; "@here" and replies do not. */
export function groupMention(content: string | null, me: Pick<Me, 'username'>): boolean {
  const text = content ?? '';
  return mentionsName(text, me.username) || text.includes('@everyone');
}
