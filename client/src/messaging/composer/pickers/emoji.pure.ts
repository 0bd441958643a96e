import { EMOJI_CATEGORIES } from './emojiData';

/** Emojis of every category whose text holds the search, each once, in category order. */
export function searchEmojis(search: string): string[] {
  const needle = search.toLowerCase();
  const found = new Set<string>();
  for (const category of EMOJI_CATEGORIES) for (const emoji of category.emojis) if (emoji.includes(needle)) found.add(emoji);
  return [...found];
}

/** Custom emoji whose name holds the lower-cased search. */
export function filterCustom<T extends { name: string }>(emojis: readonly T[], search: string): T[] {
  const needle = search.toLowerCase();
  return emojis.filter((e) => e.name.includes(needle));
}

export const customToken = (name: string): string => `:${name}:`;
