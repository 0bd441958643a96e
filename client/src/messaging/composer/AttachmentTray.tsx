import { FileText, X } from 'lucide-react';
import { TTL_CHOICES, type ComposerAttachment } from './attachments';
import { sizeText } from './limits.pure';
import styles from './composer.module.css';

interface Props {
  attachments: readonly ComposerAttachment[];
  onRemove(key: string): void;
  onTtl(key: string, hours: number | null): void;
}

const isVideo = (a: ComposerAttachment) => a.file.type.startsWith('video/');

export function AttachmentTray({ attachments, onRemove, onTtl }: Props) {
  if (attachments.length === 0) return null;
  return (
    <div className={styles.trayBox}>
      <ul className={styles.tray} aria-label="Pièces jointes">
        {attachments.map((a) => (
          <li key={a.key} className={styles.trayItem}>
            {a.preview && isVideo(a) ? (
              <video src={a.preview} className={styles.preview} muted aria-label={a.file.name} />
            ) : a.preview ? (
              <img src={a.preview} className={styles.preview} alt={a.file.name} />
            ) : (
              <div className={styles.fileTile}>
                <FileText size={24} aria-hidden />
                <span className={styles.fileName}>{a.file.name}</span>
                <span className={styles.muted}>{sizeText(a.file.size)}</span>
              </div>
            )}
            <button type="button" className={styles.remove} aria-label={`Retirer ${a.file.name}`} title="Retirer" onClick={() => onRemove(a.key)}>
              <X size={14} aria-hidden />
            </button>
            {isVideo(a) && (
              <select
                className={styles.ttl}
                title="Durée de vie"
                aria-label="Durée de vie"
                value={a.ttlHours === null ? '' : String(a.ttlHours)}
                onChange={(e) => onTtl(a.key, e.target.value === '' ? null : Number(e.target.value))}
              >
                {TTL_CHOICES.map(([hours, label]) => (
                  <option key={label} value={hours === null ? '' : String(hours)}>
                    {label}
                  </option>
                ))}
              </select>
            )}
          </li>
        ))}
      </ul>
      {attachments.some(isVideo) && <p className={styles.note}>TTL vidéos configuré par fichier</p>}
    </div>
  );
}
