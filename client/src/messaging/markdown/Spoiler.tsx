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
    <span
      className={styles.spoiler}
      role="button"
      tabIndex={0}
      aria-label="Contenu masqué — cliquer pour révéler"
      data-spoiler="hidden"
      onClick={() => setRevealed(true)}
      onKeyDown={onKey}
    >
      {text}
    </span>
  );
}
