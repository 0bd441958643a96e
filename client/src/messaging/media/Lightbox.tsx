import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { toast } from 'sonner';
import { ChevronLeft, ChevronRight, Copy, Download, Share2, X, ZoomIn, ZoomOut } from 'lucide-react';
import { copyText } from '@/foundation/ui/copyText';
import { clampZoom, downloadName, swipeAction, ZOOM_STEP } from './media.pure';
import styles from './media.module.css';

export interface LightboxProps {
  urls: string[];
  start: number;
  onClose: () => void;
}

/** Whether the page may put an image on the clipboard. */
export const canCopyImages = (): boolean => typeof ClipboardItem !== 'undefined' && typeof navigator.clipboard?.write === 'function';

async function imageBlob(url: string): Promise<Blob> {
  const answer = await fetch(url, { credentials: 'include' });
  if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
  return answer.blob();
}

/**
 * Saves through a Blob address and a download link rather than the image's own address, so the
 * desktop host's download handler receives it as a download instead of a page to open.
 */
export async function downloadImage(url: string): Promise<void> {
  const name = downloadName(url);
  let href = url;
  let revoke = false;
  try {
    href = URL.createObjectURL(await imageBlob(url));
    revoke = true;
  } catch {
    // The address itself still downloads where the page may fetch it.
  }
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  a.rel = 'noopener';
  document.body.appendChild(a);
  a.click();
  a.remove();
  if (revoke) setTimeout(() => URL.revokeObjectURL(href), 10_000);
}

/** Redrawn as PNG, the one image type every clipboard takes. */
export async function copyImage(url: string): Promise<void> {
  try {
    const bitmap = await createImageBitmap(await imageBlob(url));
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('2d')?.drawImage(bitmap, 0, 0);
    const png = await new Promise<Blob>((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('no PNG'))), 'image/png'));
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    toast.success('Image copiée');
  } catch {
    toast.error("Impossible de copier l'image");
  }
}

async function shareImage(url: string): Promise<void> {
  const absolute = new URL(url, window.location.href).href;
  if (typeof navigator.share === 'function') {
    await navigator.share({ url: absolute }).catch(() => {});
    return;
  }
  await copyText(absolute, "Lien de l'image copié", 'Impossible de copier le lien');
}

type Pan = { x: number; y: number };
const CENTRE: Pan = { x: 0, y: 0 };

/** The image viewer: one image over a dark backdrop, zoom and pan, arrows, copy, share, download. */
export function Lightbox({ urls, start, onClose }: LightboxProps) {
  const count = urls.length;
  const [index, setIndex] = useState(() => Math.min(Math.max(start, 0), Math.max(count - 1, 0)));
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Pan>(CENTRE);
  const closeRef = useRef<HTMLButtonElement>(null);
  const drag = useRef<{ x: number; y: number; pan: Pan } | null>(null);
  const touch = useRef<{ x: number; y: number; pan: Pan; pinch: number | null; zoom: number; moved: boolean } | null>(null);
  const lastTap = useRef(0);
  const url = urls[index] ?? '';

  const step = useCallback(
    (by: number) => {
      setIndex((i) => (((i + by) % count) + count) % count);
      setZoom(1);
      setPan(CENTRE);
    },
    [count],
  );
  const zoomBy = useCallback((by: number) => setZoom((z) => clampZoom(z + by)), []);

  useEffect(() => {
    closeRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
      else if (e.key === 'ArrowLeft') step(-1);
      else if (e.key === 'ArrowRight') step(1);
      else if (e.key === '+' || e.key === '=') zoomBy(ZOOM_STEP);
      else if (e.key === '-') zoomBy(-ZOOM_STEP);
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose, step, zoomBy]);

  useEffect(() => {
    const move = (e: MouseEvent) => {
      const d = drag.current;
      if (d) setPan({ x: d.pan.x + e.clientX - d.x, y: d.pan.y + e.clientY - d.y });
    };
    const up = () => {
      drag.current = null;
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, []);

  if (count === 0) return null;

  const distance = (t: React.TouchList) => {
    const a = t[0]!;
    const b = t[1]!;
    return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
  };

  return createPortal(
    <div
      className={styles.backdrop}
      role="dialog"
      aria-modal="true"
      aria-label="Visionneuse d'images"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onWheel={(e) => zoomBy(e.deltaY < 0 ? ZOOM_STEP : -ZOOM_STEP)}
    >
      {count > 1 && (
        <div className={styles.counter}>
          {index + 1} / {count}
        </div>
      )}
      <img
        className={styles.viewed}
        src={url}
        alt=""
        draggable={false}
        style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})` }}
        onMouseDown={(e) => {
          e.preventDefault();
          drag.current = { x: e.clientX, y: e.clientY, pan };
        }}
        onTouchStart={(e) => {
          const t = e.touches[0]!;
          touch.current = { x: t.clientX, y: t.clientY, pan, pinch: e.touches.length >= 2 ? distance(e.touches) : null, zoom, moved: false };
        }}
        onTouchMove={(e) => {
          const s = touch.current;
          if (!s) return;
          s.moved = true;
          if (e.touches.length >= 2) {
            if (s.pinch === null) s.pinch = distance(e.touches);
            else setZoom(clampZoom((s.zoom * distance(e.touches)) / s.pinch));
          } else if (zoom > 1) {
            const t = e.touches[0]!;
            setPan({ x: s.pan.x + t.clientX - s.x, y: s.pan.y + t.clientY - s.y });
          }
        }}
        onTouchEnd={(e) => {
          const s = touch.current;
          if (!s || e.touches.length > 0) return;
          touch.current = null;
          const t = e.changedTouches[0]!;
          const dx = t.clientX - s.x;
          const dy = t.clientY - s.y;
          if (s.pinch !== null) return;
          if (!s.moved || Math.hypot(dx, dy) < 10) {
            const now = Date.now();
            if (now - lastTap.current < 300) {
              lastTap.current = 0;
              setZoom((z) => (z === 1 ? 2 : 1));
              setPan(CENTRE);
            } else lastTap.current = now;
            return;
          }
          if (zoom !== 1) return;
          const action = swipeAction(dx, dy);
          if (action === 'close') onClose();
          else if (action === 'next' && count > 1) step(1);
          else if (action === 'previous' && count > 1) step(-1);
        }}
      />
      {count > 1 && (
        <>
          <button type="button" className={`${styles.nav} ${styles.prev}`} aria-label="Image précédente" onClick={() => step(-1)}>
            <ChevronLeft size={24} aria-hidden="true" />
          </button>
          <button type="button" className={`${styles.nav} ${styles.next}`} aria-label="Image suivante" onClick={() => step(1)}>
            <ChevronRight size={24} aria-hidden="true" />
          </button>
        </>
      )}
      <div className={styles.tools}>
        <button type="button" aria-label="Zoom arrière" title="Zoom arrière" onClick={() => zoomBy(-ZOOM_STEP)}>
          <ZoomOut size={18} aria-hidden="true" />
        </button>
        <span className={styles.zoomLevel}>{Math.round(zoom * 100)} %</span>
        <button type="button" aria-label="Zoom avant" title="Zoom avant" onClick={() => zoomBy(ZOOM_STEP)}>
          <ZoomIn size={18} aria-hidden="true" />
        </button>
        {canCopyImages() ? (
          <button type="button" aria-label="Copier l'image" title="Copier l'image" onClick={() => void copyImage(url)}>
            <Copy size={18} aria-hidden="true" />
          </button>
        ) : null}
        <button type="button" aria-label="Partager l'image" title="Partager l'image" onClick={() => void shareImage(url)}>
          <Share2 size={18} aria-hidden="true" />
        </button>
        <button type="button" aria-label="Télécharger l'image" title="Télécharger l'image" onClick={() => void downloadImage(url)}>
          <Download size={18} aria-hidden="true" />
        </button>
        <button ref={closeRef} type="button" aria-label="Fermer" title="Fermer" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
    </div>,
    document.body,
  );
}
