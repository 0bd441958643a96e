import { useRef } from 'react';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';

/**
 * A composer popover: the focus moves to its first field, Escape and a press outside close it,
 * and the focus goes back to the composer afterwards.
 */
export function usePanel<T extends HTMLElement>(onClose: () => void) {
  const ref = useRef<T>(null);
  useFocusTrap(ref, { onEscape: onClose });
  usePressOutside(ref, onClose);
  return ref;
}
