import { Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { systemClock, type Clock } from '@/foundation/clock';
import { usePanel } from './panel';
import { newQuickReply, readQuickReplies, replyTitle, saveQuickReplies, type QuickReply } from './quickReplies';
import styles from './pickers.module.css';

export interface QuickRepliesProps {
  onPick(content: string): void;
  onClose(): void;
  clock?: Clock;
}

function Editor({ initial, clock, onSaved }: { initial: QuickReply[]; clock: Clock; onSaved(replies: QuickReply[]): void }) {
  const [draft, setDraft] = useState(initial);
  const listRef = useRef<HTMLUListElement>(null);
  // The "Modifier" button that had the focus is gone: the first field takes it.
  useEffect(() => listRef.current?.querySelector('input')?.focus(), []);
  const change = (id: string, patch: Partial<QuickReply>) => setDraft((list) => list.map((r) => (r.id === id ? { ...r, ...patch } : r)));
  const save = () => {
    try {
      saveQuickReplies(draft);
    } catch {
      toast.error('Erreur');
      return;
    }
    onSaved(readQuickReplies());
  };
  return (
    <>
      <ul ref={listRef} className={styles.replies}>
        {draft.map((r, i) => (
          <li key={r.id} className={styles.editRow}>
            <input aria-label={`Libellé ${i + 1}`} placeholder="Libellé" value={r.label} onChange={(e) => change(r.id, { label: e.target.value })} />
            <input aria-label={`Contenu ${i + 1}`} placeholder="Contenu" value={r.content} onChange={(e) => change(r.id, { content: e.target.value })} />
            <button
              type="button"
              className={styles.delete}
              aria-label={`Supprimer ${i + 1}`}
              title="Supprimer"
              onClick={() => setDraft((list) => list.filter((x) => x.id !== r.id))}
            >
              <Trash2 size={16} aria-hidden />
            </button>
          </li>
        ))}
      </ul>
      <div className={styles.footer}>
        <button type="button" className={styles.button} onClick={() => setDraft((list) => [...list, newQuickReply(clock)])}>
          Ajouter
        </button>
        <button type="button" className={styles.primary} onClick={save}>
          Sauvegarder
        </button>
      </div>
    </>
  );
}

export function QuickReplies({ onPick, onClose, clock = systemClock }: QuickRepliesProps) {
  const ref = usePanel<HTMLDivElement>(onClose);
  const [replies, setReplies] = useState(readQuickReplies);
  const [editing, setEditing] = useState(false);
  return (
    <div ref={ref} role="dialog" aria-label="Réponses rapides" className={styles.panel}>
      <div className={styles.head}>
        <h2 className={styles.title}>Réponses rapides</h2>
        {!editing && (
          <button type="button" className={styles.button} onClick={() => setEditing(true)}>
            Modifier
          </button>
        )}
      </div>
      <div className={styles.body}>
        {editing ? (
          <Editor
            initial={replies}
            clock={clock}
            onSaved={(saved) => {
              setReplies(saved);
              setEditing(false);
            }}
          />
        ) : (
          <ul className={styles.replies}>
            {replies.map((r, i) => (
              <li key={r.id}>
                <button
                  type="button"
                  data-autofocus={i === 0 ? true : undefined}
                  className={styles.reply}
                  title={r.content}
                  onClick={() => {
                    onPick(r.content);
                    onClose();
                  }}
                >
                  {replyTitle(r)}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
