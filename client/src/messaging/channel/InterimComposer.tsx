// A plain writing field, shown until the full composer is in place: text, files, Enter to send.
import { useId, useRef, useState } from 'react';
import { useDraftStore, useFoundationStores } from '@/foundation/stores';
import type { OutgoingFile } from './channelView.pure';
import styles from './channel.module.css';

export interface ComposerProps {
  channelId: string;
  placeholder: string;
  sending: boolean;
  onSend(text: string, replyTo: string | null, files: OutgoingFile[] | null, lifetimeSeconds: number | null): void;
  replyTo: { id: string; author_username: string; content: string | null } | null;
  onCancelReply(): void;
}

export function InterimComposer({ channelId, placeholder, sending, onSend, replyTo, onCancelReply }: ComposerProps) {
  const { drafts } = useFoundationStores();
  const draft = useDraftStore((s) => s.drafts[channelId] ?? '');
  const [files, setFiles] = useState<File[]>([]);
  const fileRef = useRef<HTMLInputElement>(null);
  const fieldId = useId();
  const send = () => {
    const text = draft.trim();
    if (sending || (text === '' && files.length === 0)) return;
    drafts.getState().clearDraft(channelId);
    onSend(
      text,
      replyTo?.id ?? null,
      files.map((file) => ({ file, ttlHours: null })),
      null,
    );
    setFiles([]);
    if (fileRef.current) fileRef.current.value = '';
  };
  return (
    <div className={styles.composer}>
      {replyTo ? (
        <div className={styles.replyBar}>
          Réponse à <strong>{replyTo.author_username}</strong>
          <button type="button" onClick={onCancelReply} aria-label="Annuler la réponse">
            ×
          </button>
        </div>
      ) : null}
      <div className={styles.composerRow}>
        <label htmlFor={`${fieldId}-files`} className={styles.attach}>
          +<span className={styles.hidden}>Joindre des fichiers</span>
        </label>
        <input id={`${fieldId}-files`} ref={fileRef} type="file" multiple className={styles.hidden} onChange={(e) => setFiles(Array.from(e.target.files ?? []))} />
        <textarea
          aria-label={placeholder}
          placeholder={placeholder}
          rows={1}
          value={draft}
          onChange={(e) => drafts.getState().setDraft(channelId, e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              send();
            }
          }}
        />
        <button type="button" className={styles.primary} disabled={sending} onClick={send}>
          Envoyer
        </button>
      </div>
      {files.length ? <p className={styles.muted}>{files.map((f) => f.name).join(', ')}</p> : null}
    </div>
  );
}
