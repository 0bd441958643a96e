// Files chosen, dropped or pasted become the composer's attachments: the size check, the
// JPEG recompression and the previews.
import { toast } from 'sonner';
import {
  COMPRESSED_QUALITY,
  COMPRESSION_NOTICE_ABOVE_BYTES,
  COMPRESS_FROM_BYTES,
  DEFAULT_VIDEO_TTL_HOURS,
  MAX_ATTACHMENT_BYTES,
  fitWithin,
  optimisedText,
  oversizeText,
} from './limits.pure';

export interface ComposerAttachment {
  /** Stable within the tray, for rendering and removal. */
  key: string;
  file: File;
  /** Hours the file lives on the server, or null for no limit. */
  ttlHours: number | null;
  /** An object URL for images and videos; revoked when the attachment leaves the tray. */
  preview: string | null;
}

export const TTL_CHOICES: readonly (readonly [number | null, string])[] = [
  [null, 'Ne pas expirer'],
  [1, '1 heure'],
  [24, '24 heures'],
  [168, '7 jours'],
  [720, '30 jours'],
];

export interface PreparePorts {
  compress(file: File): Promise<File>;
  refuse(text: string): void;
  notice(text: string): void;
  preview(file: File): string;
}

const isVideo = (file: File) => file.type.startsWith('video/');
const hasPreview = (file: File) => file.type.startsWith('image/') || isVideo(file);

let nextKey = 0;

/** The files that may be attached, in the order given; a file whose compression fails is kept as chosen. */
export async function prepareFiles(files: readonly File[], ports: PreparePorts = pagePreparePorts): Promise<ComposerAttachment[]> {
  const tooLarge = files.filter((f) => f.size > MAX_ATTACHMENT_BYTES);
  if (tooLarge.length > 0) ports.refuse(oversizeText(tooLarge.map((f) => f.name)));
  const kept = files.filter((f) => f.size <= MAX_ATTACHMENT_BYTES);
  const ready = await Promise.all(
    kept.map(async (file) => {
      if (file.type !== 'image/jpeg' || file.size < COMPRESS_FROM_BYTES) return file;
      try {
        const smaller = await ports.compress(file);
        return smaller.size < file.size ? smaller : file;
      } catch {
        return file;
      }
    }),
  );
  const before = kept.reduce((sum, f) => sum + f.size, 0);
  const after = ready.reduce((sum, f) => sum + f.size, 0);
  if (before - after > COMPRESSION_NOTICE_ABOVE_BYTES) ports.notice(optimisedText(before, after));
  return ready.map((file) => ({
    key: `a${++nextKey}`,
    file,
    ttlHours: isVideo(file) ? DEFAULT_VIDEO_TTL_HOURS : null,
    preview: hasPreview(file) ? ports.preview(file) : null,
  }));
}

/** Decoded with its orientation applied, scaled down and re-encoded; throws when the browser cannot. */
export async function compressJpeg(file: File): Promise<File> {
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  try {
    const { width, height } = fitWithin(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('no 2d canvas');
    context.drawImage(bitmap, 0, 0, width, height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', COMPRESSED_QUALITY));
    if (!blob) throw new Error('no JPEG encoder');
    return new File([blob], file.name, { type: 'image/jpeg', lastModified: file.lastModified });
  } finally {
    bitmap.close();
  }
}

const pagePreparePorts: PreparePorts = {
  compress: compressJpeg,
  refuse: (text) => void toast.error(text),
  notice: (text) => void toast.success(text, { duration: 3000 }),
  preview: (file) => URL.createObjectURL(file),
};

export function releasePreview(attachment: ComposerAttachment): void {
  if (attachment.preview) URL.revokeObjectURL(attachment.preview);
}

/** The files a drag or a paste carries, or none when it carries only text. */
export function filesOf(data: DataTransfer | null): File[] {
  if (!data) return [];
  return Array.from(data.files ?? []);
}

export function carriesFiles(data: DataTransfer | null): boolean {
  return !!data && Array.from(data.types ?? []).includes('Files');
}
