// The composer's limits and the texts that tell them.

export const MAX_MESSAGE_LENGTH = 4000;
export const COUNTER_FROM = 3200;
export const COUNTER_WARNING_ABOVE = 3600;
export const MAX_ATTACHMENT_BYTES = 52_428_800;
export const COMPRESS_FROM_BYTES = 1_572_864;
export const COMPRESSED_MAX_SIDE = 2048;
export const COMPRESSED_QUALITY = 0.85;
export const COMPRESSION_NOTICE_ABOVE_BYTES = 500_000;
export const DEFAULT_VIDEO_TTL_HOURS = 24;
export const PROGRESS_FROM_BYTES = 524_288;
export const TYPING_INTERVAL_MS = 3000;
export const MAX_TEXT_HEIGHT_PX = 144;

export type CounterTone = 'normal' | 'warning' | 'error';

/** The counter under the text, or null below the threshold. */
export function counterOf(length: number): { text: string; tone: CounterTone } | null {
  if (length < COUNTER_FROM) return null;
  if (length > MAX_MESSAGE_LENGTH) {
    const n = length - MAX_MESSAGE_LENGTH;
    return { text: `${n} caractère${n > 1 ? 's' : ''} en trop`, tone: 'error' };
  }
  const n = MAX_MESSAGE_LENGTH - length;
  return { text: `${n} restant${n > 1 ? 's' : ''}`, tone: length > COUNTER_WARNING_ABOVE ? 'warning' : 'normal' };
}

export function tooLongText(length: number): string {
  return `Message trop long : ${length}/${MAX_MESSAGE_LENGTH} caractères`;
}

/** Mebibytes with one decimal from 1 MiB, kibibytes rounded from 1 KiB, else bytes. */
export function sizeText(bytes: number): string {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} Mo`;
  if (bytes >= 1024) return `${Math.round(bytes / 1024)} Ko`;
  return `${bytes} o`;
}

export function oversizeText(names: readonly string[]): string {
  return `${names.join(', ')} dépasse${names.length > 1 ? 'nt' : ''} la limite de 50 Mo`;
}

export function optimisedText(before: number, after: number): string {
  return `Photo optimisée : ${sizeText(before)} → ${sizeText(after)}`;
}

/** The scaled size of a picture whose longest side must not pass `max` (never enlarged, at least 1 px). */
export function fitWithin(width: number, height: number, max = COMPRESSED_MAX_SIDE): { width: number; height: number } {
  const longest = Math.max(width, height);
  if (longest <= max) return { width, height };
  const scale = max / longest;
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}
