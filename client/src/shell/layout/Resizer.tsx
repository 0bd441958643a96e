import type { PointerEvent } from 'react';
import styles from './MainLayout.module.css';

/** A vertical drag handle; a double click goes back to the default. */
export function Resizer({ label, onPointerDown, onReset }: { label: string; onPointerDown: (e: PointerEvent) => void; onReset: () => void }) {
  return (
    <div role="separator" aria-orientation="vertical" aria-label={label} title={label} className={styles.resizer} onPointerDown={onPointerDown} onDoubleClick={onReset} />
  );
}
