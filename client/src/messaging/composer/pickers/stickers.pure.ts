// Sticker tokens, the built-in emoji stickers and the checks made before an upload leaves.

export interface Sticker {
  id: string;
  name: string;
  url: string;
}

export interface EmojiSticker {
  emoji: string;
  name: string;
}

export const BUILT_IN_STICKERS: readonly { category: string; stickers: readonly EmojiSticker[] }[] = [
  {
    category: 'Réactions',
    stickers: [
      { emoji: '👍', name: 'thumbsup' },
      { emoji: '👎', name: 'thumbsdown' },
      { emoji: '❤️', name: 'heart' },
      { emoji: '😂', name: 'lol' },
      { emoji: '😮', name: 'wow' },
      { emoji: '😢', name: 'sad' },
      { emoji: '😡', name: 'angry' },
      { emoji: '🎉', name: 'party' },
      { emoji: '🔥', name: 'fire' },
      { emoji: '💯', name: 'hundred' },
    ],
  },
  {
    category: 'Animaux',
    stickers: [
      { emoji: '🐱', name: 'cat' },
      { emoji: '🐶', name: 'dog' },
      { emoji: '🐸', name: 'frog' },
      { emoji: '🦊', name: 'fox' },
      { emoji: '🐼', name: 'panda' },
      { emoji: '🦁', name: 'lion' },
      { emoji: '🐧', name: 'penguin' },
      { emoji: '🦋', name: 'butterfly' },
      { emoji: '🐙', name: 'octopus' },
      { emoji: '🦄', name: 'unicorn' },
    ],
  },
];

export const STICKER_LIMIT = 60;
export const STICKER_MAX_BYTES = 524_288;
export const STICKER_NAME_MAX = 50;
export const STICKER_TYPES = 'image/png,image/webp,image/gif';

export const imageStickerToken = (s: Pick<Sticker, 'name' | 'url'>): string => `[sticker:${s.name}](${s.url})`;
export const emojiStickerToken = (s: EmojiSticker): string => `[sticker:${s.emoji}:${s.name}]`;

/** The server's own refusal for what it would refuse anyway, so the user learns before the upload. */
export function stickerUploadProblem(name: string, file: { size: number }): string | null {
  const length = Array.from(name.trim()).length;
  if (length < 1 || length > STICKER_NAME_MAX) return 'Nom du sticker invalide (1 à 50 caractères)';
  if (file.size > STICKER_MAX_BYTES) return 'Sticker trop lourd (512 Ko maximum)';
  return null;
}
