// The one upload routine every attachment goes through: the in-flight guard against leaving the
// page, and the progress toast for bodies large enough to take time.
import { toast } from 'sonner';
import { errorText } from '@/foundation/http/errors';
import { postForm } from './api';
import { PROGRESS_FROM_BYTES } from './limits.pure';
import type { ComposerAttachment } from './attachments';

export const UPLOAD_FAILED = "Échec de l'envoi du fichier";

export interface UploadPorts {
  post(path: string, form: FormData, onProgress?: (loaded: number, total: number | undefined) => void): Promise<unknown>;
  loading(text: string, id?: string | number): string | number;
  success(text: string, id: string | number): void;
  error(text: string, id?: string | number): void;
  /** The page-leave guard, on while any upload is in flight. */
  guard(on: boolean): void;
}

function guardUnload(event: BeforeUnloadEvent): void {
  event.preventDefault();
  // Older engines ask only when a return value is set.
  event.returnValue = '';
}

const pagePorts: UploadPorts = {
  post: postForm,
  loading: (text, id) => toast.loading(text, id === undefined ? undefined : { id }),
  success: (text, id) => void toast.success(text, { id }),
  error: (text, id) => void toast.error(text, id === undefined ? undefined : { id }),
  guard: (on) => (on ? window.addEventListener('beforeunload', guardUnload) : window.removeEventListener('beforeunload', guardUnload)),
};

let inFlight = 0;

export function uploadsInFlight(): number {
  return inFlight;
}

export const progressText = (loaded: number, total: number) => `Envoi du fichier… ${Math.min(100, Math.round((loaded / total) * 100))}%`;

/** Posts a multipart body; rejects after its failure toast so the caller can undo what it began. */
export async function uploadWithProgress(path: string, form: FormData, totalBytes: number, ports: UploadPorts = pagePorts): Promise<unknown> {
  inFlight += 1;
  if (inFlight === 1) ports.guard(true);
  try {
    if (totalBytes < PROGRESS_FROM_BYTES) {
      try {
        return await ports.post(path, form);
      } catch (error) {
        ports.error(errorText(error, UPLOAD_FAILED));
        throw error;
      }
    }
    const id = ports.loading('Envoi du fichier… 0%');
    try {
      const answer = await ports.post(path, form, (loaded, total) => {
        if (total !== undefined && total > 0) ports.loading(progressText(loaded, total), id);
      });
      ports.success('Fichier envoyé', id);
      return answer;
    } catch (error) {
      ports.error(errorText(error, UPLOAD_FAILED), id);
      throw error;
    }
  } finally {
    inFlight -= 1;
    if (inFlight === 0) ports.guard(false);
  }
}

export function uploadAttachments(serverId: string, channelId: string, messageId: string, form: FormData, totalBytes: number, ports?: UploadPorts): Promise<unknown> {
  return uploadWithProgress(`/servers/${serverId}/channels/${channelId}/messages/${messageId}/attachments`, form, totalBytes, ports);
}

/** The multipart body of a message's files: each a `files` part, followed by its `ttl_hours` when set. */
export function attachmentsForm(attachments: readonly Pick<ComposerAttachment, 'file' | 'ttlHours'>[]): FormData {
  const form = new FormData();
  for (const { file, ttlHours } of attachments) {
    form.append('files', file, file.name);
    if (ttlHours !== null) form.append('ttl_hours', String(ttlHours));
  }
  return form;
}

export function attachmentsSize(attachments: readonly Pick<ComposerAttachment, 'file'>[]): number {
  return attachments.reduce((sum, a) => sum + a.file.size, 0);
}
