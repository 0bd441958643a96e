import { useRef } from 'react';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';

/** The button that opened the panel: pressing it is its own toggle, not a press outside. */
function openerButton(): HTMLElement | null {
  const el = typeof document === 'undefined' ? null : document.activeElement;
  return el instanceof HTMLButtonElement ? el : null;
}

/**
 * A composer popover: the focus moves to its first field, Escape and a press outside close it,
 * and the focus goes back to the composer afterwards.
 */
export function usePanel<T extends HTMLElement>(onClose: () => void) {
  const ref = useRef<T>(null);
  const anchor = useRef<HTMLElement | null>(null);
  if (anchor.current === null) anchor.current = openerButton();
  useFocusTrap(ref, { onEscape: onClose });
  usePressOutside(ref, onClose, anchor);
  return ref;
}
