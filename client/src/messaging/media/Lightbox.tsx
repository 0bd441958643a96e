import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import styles from './media.module.css';

export interface LightboxProps {
  urls: string[];
  start: number;
  onClose: () => void;
}

/** A plain image viewer: one image over a dark backdrop, arrows and Escape. */
export function Lightbox({ urls, start, onClose }: LightboxProps) {
  const count = urls.length;
  const [index, setIndex] = useState(() => Math.min(Math.max(start, 0), Math.max(count - 1, 0)));
  const closeRef = useRef<HTMLButtonElement>(null);
  const step = useCallback((by: number) => setIndex((i) => (((i + by) % count) + count) % count), [count]);

  useEffect(() => {
    closeRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
      else if (e.key === 'ArrowLeft') step(-1);
      else if (e.key === 'ArrowRight') step(1);
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose, step]);

  if (count === 0) return null;
  return createPortal(
    <div
      className={styles.backdrop}
      role="dialog"
      aria-modal="true"
      aria-label="Visionneuse d'images"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {count > 1 && (
        <div className={styles.counter}>
          {index + 1} / {count}
        </div>
      )}
      <img className={styles.viewed} src={urls[index]} alt="" />
      {count > 1 && (
        <>
          <button type="button" className={`${styles.nav} ${styles.prev}`} aria-label="Image précédente" onClick={() => step(-1)}>
            ‹
          </button>
          <button type="button" className={`${styles.nav} ${styles.next}`} aria-label="Image suivante" onClick={() => step(1)}>
            ›
          </button>
        </>
      )}
      <button ref={closeRef} type="button" className={styles.close} aria-label="Fermer" onClick={onClose}>
        ✕
      </button>
    </div>,
    document.body,
  );
}
