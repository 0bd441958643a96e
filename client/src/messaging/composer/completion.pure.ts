// Which completion lists the text before the caret opens, what they offer and what choosing inserts.
import { EMOJI_SHORTCODES } from './shortcodes.pure';
import { BUILTIN_COMMANDS } from './slashCommands.pure';

export interface Completions {
  mention: string | null;
  channel: string | null;
  command: string | null;
  emoji: string | null;
}

export type CompletionKind = keyof Completions;

/** The order in which the open lists take the keys. */
export const KEY_PRIORITY: readonly CompletionKind[] = ['emoji', 'command', 'mention', 'channel'];

export function detectCompletions(text: string, caret: number): Completions {
  const before = text.slice(0, caret);
  const mention = /@(\w*)$/.exec(before);
  const channel = mention ? null : /#([\w-]*)$/.exec(before);
  const command = text.startsWith('/') && !/\s/.test(text) ? text.slice(1) : null;
  const emoji = /:([a-z0-9_+]{2,})$/.exec(before);
  return {
    mention: mention ? (mention[1] ?? '') : null,
    channel: channel ? (channel[1] ?? '') : null,
    command,
    emoji: emoji ? (emoji[1] ?? null) : null,
  };
}

export interface CustomEmoji {
  id: string;
  name: string;
  url: string;
}

export type EmojiEntry = { kind: 'builtin'; name: string; char: string } | { kind: 'custom'; emoji: CustomEmoji };

export function emojiEntries(query: string, custom: readonly CustomEmoji[]): EmojiEntry[] {
  const q = query.toLowerCase();
  const builtin: EmojiEntry[] = EMOJI_SHORTCODES.filter(([name]) => name.startsWith(q))
    .slice(0, 8)
    .map(([name, char]) => ({ kind: 'builtin', name, char }));
  const own: EmojiEntry[] = custom
    .filter((e) => e.name.toLowerCase().startsWith(q))
    .slice(0, 5)
    .map((emoji) => ({ kind: 'custom', emoji }));
  return [...builtin, ...own].slice(0, 10);
}

export function emojiInsertion(entry: EmojiEntry): string {
  return entry.kind === 'builtin' ? `${entry.char} ` : `:${entry.emoji.name}: `;
}

export interface BotCommand {
  name: string;
  description: string;
  bot_name: string | null;
}

export type CommandEntry = { kind: 'builtin'; name: string; description: string; usage: string } | { kind: 'bot'; command: BotCommand };

export function commandEntries(query: string, bots: readonly BotCommand[]): CommandEntry[] {
  const q = query.toLowerCase();
  return [
    ...BUILTIN_COMMANDS.filter((c) => c.name.startsWith(q)).map((c): CommandEntry => ({ kind: 'builtin', ...c })),
    ...bots.filter((c) => c.name.toLowerCase().startsWith(q)).map((command): CommandEntry => ({ kind: 'bot', command })),
  ];
}

export interface NamedChannel {
  id: string;
  name: string;
}

export function channelEntries<C extends NamedChannel>(query: string, channels: readonly C[]): C[] {
  const q = query.toLowerCase();
  return channels.filter((c) => c.name.toLowerCase().includes(q)).slice(0, 5);
}

/**
 * Replaces everything from the last `trigger` before the caret with `insert`; the caret goes
 * after the inserted text.
 */
export function replaceToken(text: string, caret: number, trigger: string, insert: string): { text: string; caret: number } {
  const start = text.lastIndexOf(trigger, caret - 1);
  const from = start < 0 ? caret : start;
  return { text: text.slice(0, from) + insert + text.slice(caret), caret: from + insert.length };
}
