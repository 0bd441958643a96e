import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useFocusTrap } from './useFocusTrap';
import styles from './ui.module.css';

/**
 * Calls `onPress` for a mouse or touch press outside `ref`. Presses on `anchor` (the button that
 * toggles the popup) do not count, so that its own click can close what it opened.
 */
export function usePressOutside(ref: RefObject<HTMLElement | null>, onPress: () => void, anchor?: RefObject<HTMLElement | null>): void {
  const latest = useRef(onPress);
  useLayoutEffect(() => {
    latest.current = onPress;
  });
  useEffect(() => {
    const onDown = (e: Event) => {
      const target = e.target as Node;
      if (ref.current?.contains(target) || anchor?.current?.contains(target)) return;
      latest.current();
    };
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('touchstart', onDown, true);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('touchstart', onDown, true);
    };
  }, [ref, anchor]);
}

const ITEMS = '[role="menuitem"]:not([disabled]), [role="menuitemradio"]:not([disabled]), [role="menuitemcheckbox"]:not([disabled])';

/** The next item to focus for a navigation key, or null when the key is not one. */
export function menuMove(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return at < 0 ? 0 : (at + 1) % count;
    case 'ArrowUp':
      return at < 0 ? count - 1 : (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/**
 * A menu at a point, kept inside the window. It takes the focus on its first item; the arrow keys,
 * Home and End move between items; Escape, Tab or a press outside close it, and the focus goes
 * back to what opened it.
 */
export function ContextMenu({
  x,
  y,
  onClose,
  children,
  label,
  anchor,
  id,
}: {
  x: number;
  y: number;
  onClose(): void;
  children: ReactNode;
  label: string;
  anchor?: RefObject<HTMLElement | null>;
  id?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState({ left: x, top: y });
  usePressOutside(ref, onClose, anchor);
  useFocusTrap(ref, { onEscape: onClose, tab: 'close', initialFocus: () => ref.current?.querySelector<HTMLElement>(ITEMS) });

  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    const left = Math.max(8, Math.min(x, window.innerWidth - box.width - 8));
    const top = Math.max(8, Math.min(y, window.innerHeight - box.height - 8));
    setAt((prev) => (prev.left === left && prev.top === top ? prev : { left, top }));
  }, [x, y]);

  return (
    <div
      ref={ref}
      id={id}
      role="menu"
      aria-label={label}
      tabIndex={-1}
      className={styles.menu}
      style={{ left: at.left, top: at.top }}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        const items = Array.from(ref.current?.querySelectorAll<HTMLElement>(ITEMS) ?? []);
        const next = menuMove(e.key, items.indexOf(document.activeElement as HTMLElement), items.length);
        if (next === null) return;
        e.preventDefault();
        items[next]!.focus();
      }}
    >
      {children}
    </div>
  );
}

export function MenuItem({ onSelect, children, danger = false }: { onSelect(): void; children: ReactNode; danger?: boolean }) {
  return (
    <button type="button" role="menuitem" tabIndex={-1} className={danger ? styles.menuDanger : styles.menuItem} onClick={onSelect}>
      {children}
    </button>
  );
}

export function MenuSeparator() {
  return <div role="separator" className={styles.menuSep} />;
}

/** A labelled run of items, with its label shown as a heading. */
export function MenuGroup({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label}>
      <div className={styles.menuHeading} aria-hidden="true">
        {label}
      </div>
      {children}
    </div>
  );
}

/** True for the keys that open a context menu from the keyboard: the menu key and Shift+F10. */
export function isMenuKey(e: { key: string; shiftKey: boolean }): boolean {
  return e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10');
}

/** Where a menu opened from the keyboard stands: just below the element's left part. */
export function menuPointFor(el: Element): { x: number; y: number } {
  const r = el.getBoundingClientRect();
  return { x: r.left + 8, y: r.bottom };
}

/** A 500 ms touch hold opens the menu (with a 20 ms vibration); moving or lifting cancels it. */
export function useLongPress(open: (x: number, y: number) => void) {
  const timer = useRef<number | null>(null);
  const cancel = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  return {
    onTouchStart: (e: React.TouchEvent) => {
      const t = e.touches[0];
      if (!t) return;
      const { clientX, clientY } = t;
      cancel();
      timer.current = window.setTimeout(() => {
        timer.current = null;
        navigator.vibrate?.(20);
        open(clientX, clientY);
      }, 500);
    },
    onTouchMove: cancel,
    onTouchEnd: cancel,
    onTouchCancel: cancel,
  };
}
