import { useState } from 'react';
import type { TimestampStyle } from './parse.pure';
import { formatTimestamp } from './timestamp.pure';
import { useRichContent } from './context';
import styles from './markdown.module.css';

export function Timestamp({ raw, seconds, style }: { raw: string; seconds: string; style: TimestampStyle }) {
  const { now } = useRichContent();
  // Relative forms are frozen at the moment the message is drawn.
  const [at] = useState(() => (now ?? Date.now)());
  const shown = formatTimestamp(seconds, style, at);
  if (!shown) return <>{raw}</>;
  return (
    <time className={styles.timestamp} dateTime={new Date(Number(seconds) * 1000).toISOString()} title={shown.title}>
      {shown.text}
    </time>
  );
}
