import { useRef, useState } from 'react';
import { menuMove, usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import { EPHEMERAL, ephemeralBadge, ephemeralTitle, LIFETIMES, lifetimeItemText } from './ephemeral.pure';
import styles from './tools.module.css';

export interface EphemeralMenuProps {
  value: number | null;
  onChange(seconds: number | null): void;
}

const ITEMS = '[role="menuitemradio"]';

function LifetimeMenu({
  value,
  onPick,
  onClose,
  anchor,
}: {
  value: number | null;
  onPick(seconds: number | null): void;
  onClose(): void;
  anchor: React.RefObject<HTMLButtonElement | null>;
}) {
  const ref = useRef<HTMLDivElement>(null);
  usePressOutside(ref, onClose, anchor);
  useFocusTrap(ref, { onEscape: onClose, tab: 'close', initialFocus: () => ref.current?.querySelector<HTMLElement>('[aria-checked="true"]') });
  return (
    <div
      ref={ref}
      role="menu"
      aria-label="Expiration du message"
      className={styles.menu}
      onKeyDown={(e) => {
        const items = Array.from(ref.current?.querySelectorAll<HTMLElement>(ITEMS) ?? []);
        const focused = items.indexOf(document.activeElement as HTMLElement);
        if ((e.key === 'Enter' || e.key === ' ') && focused !== -1) {
          // Taken here rather than left to the button's own activation, so both keys act alike.
          e.preventDefault();
          items[focused]!.click();
          return;
        }
        const next = menuMove(e.key, focused, items.length);
        if (next === null) return;
        e.preventDefault();
        items[next]!.focus();
      }}
    >
      <div className={styles.menuTitle} aria-hidden="true">
        Expiration du message
      </div>
      {LIFETIMES.map((l) => {
        const chosen = l.seconds === value;
        return (
          <button key={l.label} type="button" role="menuitemradio" aria-checked={chosen} tabIndex={-1} className={styles.menuItem} onClick={() => onPick(l.seconds)}>
            {lifetimeItemText(l, chosen)}
          </button>
        );
      })}
    </div>
  );
}

/** The lifetime of the next messages: a button showing it, and its menu. */
export function EphemeralMenu({ value, onChange }: EphemeralMenuProps) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const badge = ephemeralBadge(value);
  return (
    <span className={styles.menuAnchor}>
      <button
        ref={button}
        type="button"
        aria-label={EPHEMERAL}
        title={ephemeralTitle(value)}
        aria-haspopup="menu"
        aria-expanded={open}
        className={value === null ? styles.menuButton : `${styles.menuButton} ${styles.menuButtonSet}`}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(e) => {
          if (!open && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span aria-hidden="true">⏳</span>
      </button>
      {/* Beside the button, not in it: the button's name stays the one word users look for. */}
      {badge !== null && <span className={styles.ttlBadge}>{badge}</span>}
      {open && (
        <LifetimeMenu
          value={value}
          anchor={button}
          onClose={() => setOpen(false)}
          onPick={(seconds) => {
            setOpen(false);
            onChange(seconds);
          }}
        />
      )}
    </span>
  );
}
