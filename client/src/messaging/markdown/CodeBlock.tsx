import 'highlight.js/styles/atom-one-dark.css';
import { useEffect, useRef, useState } from 'react';
import { highlightCode, loadLanguage } from './highlight';
import styles from './markdown.module.css';

const COPIED_MS = 1500;

export function CodeBlock({ lang, code }: { lang: string; code: string }) {
  const [html, setHtml] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let live = true;
    void loadLanguage(lang).then(() => {
      if (live) setHtml(highlightCode(code, lang));
    });
    return () => {
      live = false;
    };
  }, [lang, code]);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(code);
    } catch {
      return;
    }
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <div className={styles.codeBlock} data-lang={lang || undefined}>
      <div className={styles.codeHeader}>
        <span className={styles.codeLang}>{lang || 'code'}</span>
        <button type="button" className={styles.copy} onClick={() => void copy()}>
          {copied ? '✓ Copié' : 'Copier'}
        </button>
      </div>
      <pre className={styles.codePre}>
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
