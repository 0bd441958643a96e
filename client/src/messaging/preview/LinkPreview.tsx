import { useEffect, useMemo, useState } from 'react';
import { isWebAddress, PreviewCache, worthShowing, type FetchPreview, type OgPreview } from './preview.pure';
import styles from './preview.module.css';

const caches = new WeakMap<FetchPreview, PreviewCache>();

function cacheFor(fetchPreview: FetchPreview): PreviewCache {
  let c = caches.get(fetchPreview);
  if (!c) {
    c = new PreviewCache(fetchPreview);
    caches.set(fetchPreview, c);
  }
  return c;
}

export function PreviewCard({ address, preview }: { address: string; preview: OgPreview }) {
  const [imageFailed, setImageFailed] = useState(false);
  const target = isWebAddress(preview.url) ? preview.url : undefined;
  const name = preview.title || preview.site_name || address;
  // Without a usable target the links stay dead (no href).
  const linkProps = target ? { href: target, target: '_blank', rel: 'noreferrer noopener' } : {};
  return (
    <article className={styles.card} aria-label={`Aperçu du lien : ${name}`}>
      {isWebAddress(preview.image) && !imageFailed && <img className={styles.image} src={preview.image} alt="" loading="lazy" onError={() => setImageFailed(true)} />}
      <div className={styles.body}>
        {preview.site_name && <div className={styles.site}>{preview.site_name}</div>}
        {preview.title && (
          <a className={styles.title} {...linkProps}>
            {preview.title}
          </a>
        )}
        {preview.description && <p className={styles.description}>{preview.description}</p>}
        <a className={styles.target} {...linkProps}>
          {target ?? address}
        </a>
      </div>
    </article>
  );
}

/** The card under a message for its first address; nothing while loading or on failure. */
export function LinkPreview({ address, fetchPreview }: { address: string; fetchPreview: FetchPreview }) {
  const cache = useMemo(() => cacheFor(fetchPreview), [fetchPreview]);
  const [answer, setAnswer] = useState<{ address: string; preview: OgPreview | null } | null>(null);
  useEffect(() => {
    let live = true;
    void cache.get(address).then((preview) => {
      if (live) setAnswer({ address, preview });
    });
    return () => {
      live = false;
    };
  }, [cache, address]);
  if (!answer || answer.address !== address || !worthShowing(answer.preview)) return null;
  return <PreviewCard address={address} preview={answer.preview} />;
}
