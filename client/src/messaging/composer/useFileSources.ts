// Files dropped anywhere on the window or pasted anywhere in the page reach the composer, except
// those aimed at another editable field or at a dialog, which keep their own behaviour.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { carriesFiles, filesOf } from './attachments';

const DIALOG = '[role="dialog"], [role="alertdialog"], dialog[open], [aria-modal="true"]';

function aimedElsewhere(target: EventTarget | null, own: HTMLElement | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(DIALOG)) return true;
  if (own && own.contains(target)) return false;
  return target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null;
}

const dialogOpen = () => document.querySelector(DIALOG) !== null;

// A file input takes its own drops; anywhere else a file dropped outside a drop zone must not
// make the browser open it in place of the client.
const fileInput = (target: EventTarget | null) => target instanceof Element && target.closest('input[type="file"]') !== null;

/** Whether files are being dragged over the window (for the overlay). */
export function useFileSources(own: RefObject<HTMLElement | null>, onFiles: (files: File[]) => void): boolean {
  const [dragging, setDragging] = useState(false);
  const latest = useRef(onFiles);
  useEffect(() => {
    latest.current = onFiles;
  });
  useEffect(() => {
    let depth = 0;
    const enter = (e: DragEvent) => {
      if (!carriesFiles(e.dataTransfer)) return;
      depth += 1;
      if (!dialogOpen()) setDragging(true);
    };
    const leave = (e: DragEvent) => {
      if (!carriesFiles(e.dataTransfer)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) setDragging(false);
    };
    const over = (e: DragEvent) => {
      if (carriesFiles(e.dataTransfer) && !fileInput(e.target)) e.preventDefault();
    };
    const drop = (e: DragEvent) => {
      depth = 0;
      setDragging(false);
      if (!carriesFiles(e.dataTransfer) || fileInput(e.target)) return;
      e.preventDefault();
      if (aimedElsewhere(e.target, own.current)) return;
      const files = filesOf(e.dataTransfer);
      if (files.length > 0) latest.current(files);
    };
    const paste = (e: ClipboardEvent) => {
      if (aimedElsewhere(e.target, own.current)) return;
      const files = filesOf(e.clipboardData);
      if (files.length === 0) return;
      e.preventDefault();
      latest.current(files);
    };
    window.addEventListener('dragenter', enter);
    window.addEventListener('dragleave', leave);
    window.addEventListener('dragover', over);
    window.addEventListener('drop', drop);
    window.addEventListener('paste', paste);
    return () => {
      window.removeEventListener('dragenter', enter);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('dragover', over);
      window.removeEventListener('drop', drop);
      window.removeEventListener('paste', paste);
    };
  }, [own]);
  return dragging;
}
