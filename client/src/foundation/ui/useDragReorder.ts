import { useState, type DragEvent } from 'react';

export interface DropTargetOptions {
  /** Also catch drops that did not start here (files, text), so that the page never opens them. */
  always?: boolean;
  /** Leaving the target clears its highlight at once, not only on drop or at the end. */
  clearOnLeave?: boolean;
}

/**
 * Drag and drop within a list: what is being dragged, which target is under it, and the event
 * props of sources and targets. Drops are reported with the dragged item; ending the drag
 * anywhere else does nothing.
 */
export function useDragReorder<Item>() {
  const [dragging, setDragging] = useState<Item | null>(null);
  const [over, setOver] = useState<string | null>(null);

  const end = () => {
    setDragging(null);
    setOver(null);
  };

  function source(item: Item, onStart?: (e: DragEvent) => void) {
    return {
      draggable: true,
      onDragStart: (e: DragEvent) => {
        onStart?.(e);
        setDragging(item);
      },
      onDragEnd: end,
    };
  }

  function target(key: string, onDrop: (item: Item) => void, options: DropTargetOptions = {}) {
    return {
      onDragOver: (e: DragEvent) => {
        if (!options.always && dragging === null) return;
        e.preventDefault();
        if (dragging !== null) setOver(key);
      },
      onDragLeave: options.clearOnLeave ? () => setOver((o) => (o === key ? null : o)) : undefined,
      onDrop: (e: DragEvent) => {
        e.preventDefault();
        if (dragging !== null) onDrop(dragging);
        setOver(null);
      },
    };
  }

  return { dragging, over, source, target };
}
