import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { pushRecentEmoji, readRecentEmojis } from '@/foundation/prefs/localPrefs';
import { serviceBase } from '@/foundation/serviceOrigin';
import { emojiSource } from '../../markdown/emoji.pure';
import { customEmojisQuery } from '../queries';
import { EMOJI_CATEGORIES } from './emojiData';
import { customToken, filterCustom, searchEmojis } from './emoji.pure';
import { usePanel } from './panel';
import styles from './pickers.module.css';

export interface EmojiPickerProps {
  /** Empty in a conversation: there is no server emoji to offer. */
  serverId: string;
  onPick(text: string): void;
  onClose(): void;
}

function EmojiGrid({ emojis, onPick }: { emojis: readonly string[]; onPick(emoji: string): void }) {
  return (
    <div className={styles.grid9}>
      {emojis.map((emoji, i) => (
        // The table repeats a few emojis inside a category, so the place is part of the key.
        <button key={`${i}-${emoji}`} type="button" className={styles.emoji} aria-label={emoji} onClick={() => onPick(emoji)}>
          {emoji}
        </button>
      ))}
    </div>
  );
}

export function EmojiPicker({ serverId, onPick, onClose }: EmojiPickerProps) {
  const ref = usePanel<HTMLDivElement>(onClose);
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<'standard' | 'server'>('standard');
  const [category, setCategory] = useState(0);
  const [recent] = useState(readRecentEmojis);
  const custom = useQuery(customEmojisQuery(serverId)).data ?? [];
  const onServerTab = serverId !== '' && tab === 'server';

  const pickStandard = (emoji: string) => {
    pushRecentEmoji(emoji);
    onPick(emoji);
    onClose();
  };
  const pickCustom = (name: string) => {
    onPick(customToken(name));
    onClose();
  };

  const results = search === '' ? null : searchEmojis(search);
  const current = EMOJI_CATEGORIES[category] ?? EMOJI_CATEGORIES[0]!;
  const shownCustom = filterCustom(custom, search);

  return (
    <div ref={ref} role="dialog" aria-label="Emojis" className={styles.panel}>
      <input
        className={styles.search}
        type="search"
        aria-label="Rechercher un emoji"
        placeholder="Rechercher un emoji..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {serverId !== '' && (
        <div role="tablist" aria-label="Sorte d'emoji" className={styles.tabs}>
          <button type="button" role="tab" aria-selected={!onServerTab} className={onServerTab ? styles.tab : styles.tabActive} onClick={() => setTab('standard')}>
            Standard
          </button>
          <button type="button" role="tab" aria-selected={onServerTab} className={onServerTab ? styles.tabActive : styles.tab} onClick={() => setTab('server')}>
            {custom.length > 0 ? `Serveur (${custom.length})` : 'Serveur'}
          </button>
        </div>
      )}
      {onServerTab ? (
        <div className={styles.body}>
          {shownCustom.length === 0 ? (
            <p className={styles.empty}>
              Aucun emoji personnalisé
              <small>Ajoutez-en dans les paramètres du serveur</small>
            </p>
          ) : (
            <div className={styles.grid8}>
              {shownCustom.map((e) => {
                const src = emojiSource(e.url, serviceBase());
                return (
                  <button key={e.id} type="button" className={styles.emoji} aria-label={customToken(e.name)} title={e.name} onClick={() => pickCustom(e.name)}>
                    {src ? <img src={src} alt="" /> : <span className={styles.stickerName}>{e.name}</span>}
                  </button>
                );
              })}
            </div>
          )}
        </div>
      ) : (
        <>
          <div role="tablist" aria-label="Catégories" className={styles.categories}>
            {EMOJI_CATEGORIES.map((c, i) => (
              <button
                key={c.label}
                type="button"
                role="tab"
                aria-selected={i === category}
                aria-label={c.label}
                title={c.label}
                className={i === category ? styles.categoryActive : styles.category}
                onClick={() => setCategory(i)}
              >
                {c.emojis[0]}
              </button>
            ))}
          </div>
          <div className={styles.body}>
            {results === null ? (
              <>
                {recent.length > 0 && (
                  <section aria-label="Récents">
                    <h3 className={styles.section}>Récents</h3>
                    <EmojiGrid emojis={recent} onPick={pickStandard} />
                  </section>
                )}
                <section aria-label={current.label}>
                  <h3 className={styles.section}>{current.label}</h3>
                  <EmojiGrid emojis={current.emojis} onPick={pickStandard} />
                </section>
              </>
            ) : results.length === 0 ? (
              <p className={styles.empty}>Aucun résultat</p>
            ) : (
              <EmojiGrid emojis={results} onPick={pickStandard} />
            )}
          </div>
        </>
      )}
    </div>
  );
}
