import { useLayoutEffect, useRef, type RefObject } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** What Tab can reach inside `root`, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => !el.closest('[hidden], [inert]'));
}

export interface FocusTrapOptions {
  /** Escape ends the layer; without it Escape passes through. */
  onEscape?: () => void;
  /** The element to focus when the layer opens; else its first field, else its first tabbable. */
  initialFocus?: () => HTMLElement | null | undefined;
  /** Tab wraps around inside (dialogs) or ends the layer like Escape (menus). */
  tab?: 'cycle' | 'close';
}

interface Layer {
  root: HTMLElement;
}

// Open layers, innermost last: only the innermost one answers Tab and Escape.
const layers: Layer[] = [];

function firstTarget(root: HTMLElement): HTMLElement | null {
  const field =
    root.querySelector<HTMLElement>('[data-autofocus]') ??
    root.querySelector<HTMLElement>('input:not([type="hidden"]):not([disabled]), select:not([disabled]), textarea:not([disabled])');
  if (field) return field;
  // A dialog's own close button is the last resort, not the first thing to land on.
  const all = tabbables(root);
  return all.find((el) => !el.hasAttribute('data-close')) ?? all[0] ?? null;
}

/**
 * Keeps the keyboard inside `ref` while it is mounted: focus moves in when it opens, Tab cannot
 * leave it, Escape ends it, and when it goes the focus returns to what had it before, unless the
 * user has meanwhile put the focus somewhere else.
 */
export function useFocusTrap(ref: RefObject<HTMLElement | null>, options: FocusTrapOptions = {}): void {
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });

  useLayoutEffect(() => {
    const root = ref.current;
    if (!root) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const layer: Layer = { root };
    // Inner layers mount first when both open at once; an outer one goes beneath them.
    const inside = layers.findIndex((l) => root.contains(l.root));
    if (inside === -1) layers.push(layer);
    else layers.splice(inside, 0, layer);
    if (inside === -1) (latest.current.initialFocus?.() ?? firstTarget(root) ?? root).focus();

    const onKey = (e: KeyboardEvent) => {
      if (layers[layers.length - 1] !== layer) return;
      const { onEscape, tab = 'cycle' } = latest.current;
      if (e.key === 'Escape' && onEscape) {
        e.preventDefault();
        // Nothing below (the split pane, an outer dialog) should also take this Escape.
        e.stopPropagation();
        onEscape();
        return;
      }
      if (e.key !== 'Tab') return;
      if (tab === 'close') {
        e.preventDefault();
        onEscape?.();
        return;
      }
      const items = tabbables(root);
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const at = items.indexOf(document.activeElement as HTMLElement);
      if (e.shiftKey && at <= 0) {
        e.preventDefault();
        items[items.length - 1]!.focus();
      } else if (!e.shiftKey && (at === -1 || at === items.length - 1)) {
        e.preventDefault();
        items[0]!.focus();
      }
    };
    document.addEventListener('keydown', onKey, true);

    return () => {
      document.removeEventListener('keydown', onKey, true);
      layers.splice(layers.indexOf(layer), 1);
      const active = document.activeElement;
      const lost = !active || active === document.body || root.contains(active) || !active.isConnected;
      if (lost && opener && opener !== document.body && opener.isConnected) opener.focus();
    };
  }, [ref]);
}
