import { useEffect, useRef, useSyncExternalStore } from 'react';
import { AlertTriangle } from 'lucide-react';
import styles from './confirmDialog.module.css';

export interface ConfirmOptions {
  message: string;
  title?: string;
  danger?: boolean;
  confirmLabel?: string;
  cancelLabel?: string;
}

interface Pending extends ConfirmOptions {
  resolve(ok: boolean): void;
}

// One dialog at a time; later requests wait their turn.
const queue: Pending[] = [];
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((l) => l());

export function confirmDialog(options: string | ConfirmOptions): Promise<boolean> {
  const opts = typeof options === 'string' ? { message: options } : options;
  return new Promise((resolve) => {
    queue.push({ ...opts, resolve });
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
  const cancelRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!current) return;
    cancelRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        settle(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [current]);

  if (!current) return null;
  return (
    <div className={styles.backdrop} onMouseDown={(e) => e.target === e.currentTarget && settle(false)}>
      <div role="alertdialog" aria-modal="true" aria-labelledby="lw-confirm-title" aria-describedby="lw-confirm-message" className={styles.dialog}>
        <div className={styles.head}>
          {current.danger ? <AlertTriangle className={styles.warn} size={20} aria-hidden="true" /> : null}
          <h2 id="lw-confirm-title">{current.title ?? 'Confirmation'}</h2>
        </div>
        <p id="lw-confirm-message">{current.message}</p>
        <div className={styles.actions}>
          <button ref={cancelRef} type="button" className={styles.cancel} onClick={() => settle(false)}>
            {current.cancelLabel ?? 'Annuler'}
          </button>
          <button type="button" className={current.danger ? styles.danger : styles.confirm} onClick={() => settle(true)}>
            {current.confirmLabel ?? 'Confirmer'}
          </button>
        </div>
      </div>
    </div>
  );
}
