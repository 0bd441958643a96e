import { useId, useRef, useSyncExternalStore } from 'react';
import { AlertTriangle } from 'lucide-react';
import { useFocusTrap } from './useFocusTrap';
import styles from './confirmDialog.module.css';

export interface ConfirmOptions {
  message: string;
  title?: string;
  danger?: boolean;
  confirmLabel?: string;
  cancelLabel?: string;
}

interface Pending extends ConfirmOptions {
  id: number;
  resolve(ok: boolean): void;
}

let nextId = 1;

// One dialog at a time; later requests wait their turn.
const queue: Pending[] = [];
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((l) => l());

export function confirmDialog(options: string | ConfirmOptions): Promise<boolean> {
  const opts = typeof options === 'string' ? { message: options } : options;
  return new Promise((resolve) => {
    queue.push({ ...opts, id: nextId++, resolve });
    notify();
  });
}

function settle(ok: boolean) {
  const current = queue.shift();
  current?.resolve(ok);
  notify();
}

function subscribe(l: () => void) {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function ConfirmDialogHost() {
  const current = useSyncExternalStore(subscribe, () => queue[0] ?? null);
  // A fresh box per request, so each one takes the focus when it opens.
  return current ? <ConfirmBox key={current.id} request={current} /> : null;
}

function ConfirmBox({ request }: { request: Pending }) {
  const box = useRef<HTMLDivElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const messageId = useId();
  useFocusTrap(box, { onEscape: () => settle(false), initialFocus: () => cancelRef.current });
  return (
    <div className={styles.backdrop} onMouseDown={(e) => e.target === e.currentTarget && settle(false)}>
      <div ref={box} role="alertdialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={messageId} className={styles.dialog}>
        <div className={styles.head}>
          {request.danger ? <AlertTriangle className={styles.warn} size={20} aria-hidden="true" /> : null}
          <h2 id={titleId}>{request.title ?? 'Confirmation'}</h2>
        </div>
        <p id={messageId}>{request.message}</p>
        <div className={styles.actions}>
          <button ref={cancelRef} type="button" className={styles.cancel} onClick={() => settle(false)}>
            {request.cancelLabel ?? 'Annuler'}
          </button>
          <button type="button" className={request.danger ? styles.danger : styles.confirm} onClick={() => settle(true)}>
            {request.confirmLabel ?? 'Confirmer'}
          </button>
        </div>
      </div>
    </div>
  );
}
