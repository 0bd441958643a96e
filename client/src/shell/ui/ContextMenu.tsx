import { useEffect, useRef, type ReactNode } from 'react';
import styles from './ui.module.css';

/** A menu at a point, closed by any press outside it or by Escape. */
export function ContextMenu({ x, y, onClose, children, label }: { x: number; y: number; onClose(): void; children: ReactNode; label: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: Event) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('touchstart', onDown, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('touchstart', onDown, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  return (
    <div ref={ref} role="menu" aria-label={label} className={styles.menu} style={{ left: x, top: y }}>
      {children}
    </div>
  );
}

export function MenuItem({ onSelect, children, danger = false }: { onSelect(): void; children: ReactNode; danger?: boolean }) {
  return (
    <button type="button" role="menuitem" className={danger ? styles.menuDanger : styles.menuItem} onClick={onSelect}>
      {children}
    </button>
  );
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
