import { useState, type KeyboardEvent } from 'react';
import styles from './markdown.module.css';

export function Spoiler({ text }: { text: string }) {
  const [revealed, setRevealed] = useState(false);
  if (revealed) return <span className={`${styles.spoiler} ${styles.revealed}`}>{text}</span>;
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      setRevealed(true);
    }
  };
  return (
    <span className={styles.spoiler} role="button" tabIndex={0} data-spoiler="hidden" onClick={() => setRevealed(true)} onKeyDown={onKey}>
      {/* The button's name is its content; the masked text is not read out before it is revealed. */}
      <span className={styles.srOnly}>Contenu masqué — cliquer pour révéler</span>
      <span aria-hidden="true">{text}</span>
    </span>
  );
}
