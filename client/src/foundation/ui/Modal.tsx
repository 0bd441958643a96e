import { useId, useRef, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { useFocusTrap } from './useFocusTrap';
import styles from './ui.module.css';

/**
 * A dialog over the page: Escape, the close button and a press on the backdrop end it. The
 * keyboard stays inside while it is open and returns to what opened it afterwards. Focus is set
 * once, when it opens, so that live re-renders never move the user's caret.
 */
export function Modal({ title, subtitle, onClose, children, wide = false }: { title: string; subtitle?: string; onClose(): void; children: ReactNode; wide?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(box, { onEscape: onClose });
  return (
    <div className={styles.backdrop} onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={box} role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1} className={wide ? styles.modalWide : styles.modal}>
        <header className={styles.modalHead}>
          <div>
            <h2 id={titleId}>{title}</h2>
            {subtitle ? <p className={styles.subtitle}>{subtitle}</p> : null}
          </div>
          <button type="button" data-close className={styles.close} aria-label="Fermer" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}
