import 'highlight.js/styles/atom-one-dark.css';
import { useEffect, useRef, useState } from 'react';
import { systemClock, type TimerHandle } from '@/foundation/clock';
import type { HighlightResult } from './highlight.pure';
import { sharedHighlighter } from './highlighter';
import { useRichContent } from './context';
import styles from './markdown.module.css';

const COPIED_MS = 1500;

export function CodeBlock({ lang, code }: { lang: string; code: string }) {
  const { highlighter } = useRichContent();
  const [done, setDone] = useState<{ code: string; lang: string; result: HighlightResult } | null>(null);
  const [copied, setCopied] = useState(false);
  const timer = useRef<TimerHandle | undefined>(undefined);

  useEffect(() => {
    const abort = new AbortController();
    void (highlighter ?? sharedHighlighter()).highlight(code, lang, abort.signal).then((result) => {
      if (!abort.signal.aborted) setDone({ code, lang, result });
    });
    return () => abort.abort();
  }, [code, lang, highlighter]);

  useEffect(() => () => systemClock.clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
    } catch {
      return;
    }
    setCopied(true);
    systemClock.clearTimeout(timer.current);
    timer.current = systemClock.setTimeout(() => setCopied(false), COPIED_MS);
  };

  const result = done && done.code === code && done.lang === lang ? done.result : null;
  const html = result?.html ?? null;
  return (
    <div
      className={styles.codeBlock}
      data-lang={lang || undefined}
      data-highlight={result === null ? 'pending' : html === null ? 'plain' : 'highlighted'}
      data-highlight-language={result?.language ?? undefined}
    >
      <div className={styles.codeHeader}>
        <span className={styles.codeLang}>{lang || 'code'}</span>
        <button type="button" className={styles.copy} onClick={() => void copy()}>
          {copied ? '✓ Copié' : 'Copier'}
        </button>
      </div>
      {/* Focusable, so that a keyboard can scroll a long line into view. */}
      <pre className={styles.codePre} tabIndex={0}>
        {html === null ? (
          <code className="hljs">{code}</code>
        ) : (
          // The highlighter's output escapes every character of the code it wraps.
          // eslint-disable-next-line no-restricted-syntax
          <code className="hljs" dangerouslySetInnerHTML={{ __html: html }} />
        )}
      </pre>
    </div>
  );
}
