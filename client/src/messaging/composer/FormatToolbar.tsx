import { Bold, Code, Italic, Link, Quote, SquareCode, Strikethrough } from 'lucide-react';
import type { ReactNode } from 'react';
import styles from './composer.module.css';

export type FormatAction = 'bold' | 'italic' | 'strike' | 'code' | 'block' | 'quote' | 'link';

const BUTTONS: readonly (readonly [FormatAction, string, ReactNode] | 'rule')[] = [
  ['bold', 'Gras (Ctrl+B)', <Bold size={16} aria-hidden key="b" />],
  ['italic', 'Italique (Ctrl+I)', <Italic size={16} aria-hidden key="i" />],
  ['strike', 'Barré', <Strikethrough size={16} aria-hidden key="s" />],
  'rule',
  ['code', 'Code inline', <Code size={16} aria-hidden key="c" />],
  ['block', 'Bloc de code', <SquareCode size={16} aria-hidden key="k" />],
  ['quote', 'Citation', <Quote size={16} aria-hidden key="q" />],
  'rule',
  ['link', 'Lien (Ctrl+K)', <Link size={16} aria-hidden key="l" />],
];

export function FormatToolbar({ onAction }: { onAction(action: FormatAction): void }) {
  return (
    <div className={styles.toolbar} role="toolbar" aria-label="Mise en forme">
      {BUTTONS.map((b, i) =>
        b === 'rule' ? (
          <span key={i} className={styles.rule} aria-hidden />
        ) : (
          <button
            key={b[0]}
            type="button"
            title={b[1]}
            aria-label={b[1]}
            // The selection stays in the text area.
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => onAction(b[0])}
          >
            {b[2]}
          </button>
        ),
      )}
    </div>
  );
}

export function LinkField({ value, onChange, onApply, onClose }: { value: string; onChange(v: string): void; onApply(): void; onClose(): void }) {
  return (
    <div className={styles.linkField}>
      <input
        autoFocus
        type="url"
        aria-label="Adresse du lien"
        placeholder="https://..."
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            onApply();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            onClose();
          }
        }}
      />
      <button type="button" onClick={onApply}>
        OK
      </button>
      <button type="button" aria-label="Fermer le lien" onClick={onClose}>
        ✕
      </button>
    </div>
  );
}
