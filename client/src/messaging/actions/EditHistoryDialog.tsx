import { useQuery } from '@tanstack/react-query';
import { Modal } from '@/foundation/ui/Modal';
import { Spinner } from '@/foundation/ui/Spinner';
import ui from '@/foundation/ui/ui.module.css';
import { displaySettingsQuery } from '../timeline/queries';
import { DEFAULT_DISPLAY, fullTime } from '../timeline/timeline.pure';
import { safeFullTime } from '../saved/saved.pure';
import { editsQuery } from './queries';
import styles from './actions.module.css';

export function EditHistoryDialog({ messageId, onClose }: { messageId: string; onClose(): void }) {
  const edits = useQuery(editsQuery(messageId));
  const display = useQuery(displaySettingsQuery()).data ?? DEFAULT_DISPLAY;
  const versions = edits.data ?? [];
  const now = new Date();
  return (
    <Modal title="Historique des modifications" onClose={onClose}>
      {edits.isPending ? (
        <Spinner />
      ) : versions.length === 0 ? (
        <p className={styles.muted}>Aucun historique disponible.</p>
      ) : (
        <ol className={styles.versions}>
          {versions.map((v, i) => (
            <li key={i}>
              <time dateTime={v.edited_at}>{safeFullTime(v.edited_at, (t) => fullTime(t, display, now))}</time>
              <pre>{v.content}</pre>
            </li>
          ))}
        </ol>
      )}
      <div className={ui.actions}>
        <button type="button" className={ui.secondary} onClick={onClose}>
          Fermer
        </button>
      </div>
    </Modal>
  );
}
