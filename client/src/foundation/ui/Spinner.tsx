import styles from './Spinner.module.css';

/** A centred spinner filling its area; `fullWindow` covers the whole window. */
export function Spinner({ fullWindow = false, label = 'Chargement...' }: { fullWindow?: boolean; label?: string }) {
  return (
    <div className={fullWindow ? styles.fullWindow : styles.area} role="status" aria-live="polite">
      <span className={styles.ring} aria-hidden="true" />
      <span className={styles.hidden}>{label}</span>
    </div>
  );
}
