import { useMemo, useState } from 'react';
import { Markdown } from '../markdown/render';
import { useRichContent } from '../markdown/context';
import { resolveUpload, splitMedia } from './media.pure';
import { Lightbox } from './Lightbox';
import styles from './media.module.css';

/** Forum posts and replies: uploaded images and videos written in the text are shown in place. */
export function InlineMedia({ content }: { content: string | null | undefined }) {
  const { serviceOrigin, openImageViewer } = useRichContent();
  const pieces = useMemo(() => splitMedia(content ?? ''), [content]);
  const images = useMemo(() => pieces.flatMap((p) => (p.t === 'image' ? [resolveUpload(p.path, serviceOrigin)] : [])), [pieces, serviceOrigin]);
  const [viewer, setViewer] = useState<number | null>(null);
  let imageIndex = 0;

  const open = (i: number) => (openImageViewer ? openImageViewer(images, i) : setViewer(i));

  return (
    <div className={styles.inlineMedia}>
      {pieces.map((p, k) => {
        if (p.t === 'image') {
          const i = imageIndex++;
          return (
            <button key={k} type="button" className={styles.imageButton} aria-label="Agrandir l'image" onClick={() => open(i)}>
              <img className={styles.inlineImage} src={images[i]} alt="" loading="lazy" />
            </button>
          );
        }
        if (p.t === 'video') {
          return <video key={k} className={styles.inlineVideo} src={resolveUpload(p.path, serviceOrigin)} controls preload="metadata" />;
        }
        return p.v ? <Markdown key={k} content={p.v} /> : null;
      })}
      {viewer !== null && <Lightbox urls={images} start={viewer} onClose={() => setViewer(null)} />}
    </div>
  );
}
