import { useState } from 'react';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import type { ReportReason } from './api';
import { useReportMessage } from './mutations';
import styles from './actions.module.css';

const REASONS: readonly (readonly [ReportReason, string])[] = [
  ['spam', '🚫 Spam'],
  ['harassment', '😡 Harcèlement'],
  ['nsfw', '🔞 Contenu NSFW'],
  ['other', '⚠️ Autre'],
];

export function ReportDialog({ messageId, onClose }: { messageId: string; onClose(): void }) {
  const [reason, setReason] = useState<ReportReason | null>(null);
  const [comment, setComment] = useState('');
  const report = useReportMessage(onClose);
  return (
    <Modal title="Signaler le message" onClose={onClose}>
      <p className={styles.text}>Sélectionne la raison du signalement. L'équipe de modération sera notifiée.</p>
      <div role="radiogroup" aria-label="Raison du signalement" className={styles.reasons}>
        {REASONS.map(([value, label]) => (
          <button key={value} type="button" role="radio" aria-checked={reason === value} className={styles.reason} onClick={() => setReason(value)}>
            {label}
          </button>
        ))}
      </div>
      <textarea
        className={`${ui.textarea} ${styles.comment}`}
        placeholder="Commentaire optionnel..."
        aria-label="Commentaire optionnel..."
        maxLength={500}
        value={comment}
        onChange={(e) => setComment(e.target.value)}
      />
      <div className={ui.actions}>
        <button type="button" className={ui.secondary} onClick={onClose}>
          Annuler
        </button>
        <button
          type="button"
          className={`${ui.danger} ${styles.dangerButton}`}
          disabled={reason === null || report.isPending}
          onClick={() => reason && report.mutate({ messageId, reason, comment: comment.trim() })}
        >
          {report.isPending ? 'Envoi...' : 'Signaler'}
        </button>
      </div>
    </Modal>
  );
}
