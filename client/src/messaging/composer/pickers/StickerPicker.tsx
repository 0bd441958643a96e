import { useQuery } from '@tanstack/react-query';
import { useEffect, useId, useRef, useState } from 'react';
import { toast } from 'sonner';
import { serviceBase } from '@/foundation/serviceOrigin';
import { emojiSource } from '../../markdown/emoji.pure';
import { useUploadSticker } from './mutations';
import { usePanel } from './panel';
import { stickersQuery } from './queries';
import { BUILT_IN_STICKERS, STICKER_LIMIT, STICKER_NAME_MAX, STICKER_TYPES, emojiStickerToken, imageStickerToken, stickerUploadProblem } from './stickers.pure';
import styles from './pickers.module.css';

export interface StickerPickerProps {
  /** Empty in a conversation: only the built-in stickers are offered. */
  serverId: string;
  onPick(token: string): void;
  onClose(): void;
}

function UploadForm({ serverId, onDone }: { serverId: string; onDone(): void }) {
  const [name, setName] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const upload = useUploadSticker(serverId);
  const nameRef = useRef<HTMLInputElement>(null);
  useEffect(() => nameRef.current?.focus(), []);

  const submit = () => {
    if (!file) return;
    const problem = stickerUploadProblem(name, file);
    if (problem) {
      toast.error(problem);
      return;
    }
    upload.mutate({ name, file }, { onSuccess: onDone });
  };

  return (
    <form
      className={styles.form}
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <label className={styles.field}>
        Nom du sticker
        <input ref={nameRef} className={styles.search} value={name} maxLength={STICKER_NAME_MAX} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className={styles.field}>
        Image
        <input type="file" accept={STICKER_TYPES} onChange={(e) => setFile(e.target.files?.[0] ?? null)} />
      </label>
      <p className={styles.hint}>PNG / WEBP / GIF — max 512KB</p>
      <div className={styles.actions}>
        <button type="button" className={styles.button} onClick={onDone}>
          Annuler
        </button>
        <button type="submit" className={styles.primary} disabled={!file || upload.isPending}>
          {upload.isPending ? 'Upload...' : 'Uploader'}
        </button>
      </div>
    </form>
  );
}

function ServerStickers({ serverId, onPick }: { serverId: string; onPick(token: string): void }) {
  const stickers = useQuery(stickersQuery(serverId));
  const [adding, setAdding] = useState(false);
  if (adding) return <UploadForm serverId={serverId} onDone={() => setAdding(false)} />;
  const list = stickers.data ?? [];
  return (
    <>
      <div className={styles.body}>
        {stickers.isPending ? (
          <p className={styles.loading}>Chargement...</p>
        ) : list.length === 0 ? (
          <p className={styles.empty}>Aucun sticker — les admins peuvent en ajouter via le bouton ci-dessous.</p>
        ) : (
          <div className={styles.grid4}>
            {list.map((s) => {
              const src = emojiSource(s.url, serviceBase());
              return (
                <button key={s.id} type="button" className={styles.sticker} title={s.name} aria-label={s.name} onClick={() => onPick(imageStickerToken(s))}>
                  {src ? <img src={src} alt="" /> : <span className={styles.stickerName}>{s.name}</span>}
                </button>
              );
            })}
          </div>
        )}
      </div>
      <div className={styles.footer}>
        <button type="button" className={styles.button} onClick={() => setAdding(true)}>
          Ajouter
        </button>
        <span>
          {list.length}/{STICKER_LIMIT}
        </span>
      </div>
    </>
  );
}

function GlobalStickers({ onPick }: { onPick(token: string): void }) {
  return (
    <div className={styles.body}>
      {BUILT_IN_STICKERS.map(({ category, stickers }) => (
        <section key={category} aria-label={category}>
          <h3 className={styles.section}>{category}</h3>
          <div className={styles.grid4}>
            {stickers.map((s) => (
              <button key={s.name} type="button" className={styles.sticker} title={s.name} aria-label={s.name} onClick={() => onPick(emojiStickerToken(s))}>
                {s.emoji}
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

export function StickerPicker({ serverId, onPick, onClose }: StickerPickerProps) {
  const ref = usePanel<HTMLDivElement>(onClose);
  const titleId = useId();
  const [tab, setTab] = useState<'server' | 'global'>(serverId !== '' ? 'server' : 'global');
  const onServer = serverId !== '' && tab === 'server';
  const pick = (token: string) => {
    onPick(token);
    onClose();
  };
  return (
    <div ref={ref} role="dialog" aria-labelledby={titleId} className={styles.wide}>
      <div className={styles.head}>
        <h2 id={titleId} className={styles.title}>
          Stickers
        </h2>
        <div role="tablist" aria-label="Source des stickers" className={styles.tabs}>
          {serverId !== '' && (
            <button type="button" role="tab" aria-selected={onServer} className={onServer ? styles.tabActive : styles.tab} onClick={() => setTab('server')}>
              Serveur
            </button>
          )}
          <button type="button" role="tab" aria-selected={!onServer} className={onServer ? styles.tab : styles.tabActive} onClick={() => setTab('global')}>
            Global
          </button>
        </div>
      </div>
      {onServer ? <ServerStickers serverId={serverId} onPick={pick} /> : <GlobalStickers onPick={pick} />}
    </div>
  );
}
