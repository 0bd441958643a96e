import ui from '@/foundation/ui/ui.module.css';
import type { ForumTagsState } from '../mutations';
import styles from '../ChannelSidebar.module.css';

/** "Tags du forum": chips with a remove button, and a field that adds one on Enter. */
export function ForumTags({ tags: { chips, add, remove, newTag, setNewTag } }: { tags: ForumTagsState }) {
  function addTyped() {
    const t = newTag.trim();
    if (!t || chips.includes(t)) return;
    add(t);
    setNewTag('');
  }

  return (
    <div className={ui.field}>
      <span className={ui.label}>Tags du forum</span>
      <div className={styles.chips}>
        {chips.map((t) => (
          <span key={t} className={styles.chip}>
            {t}
            <button type="button" aria-label={`Retirer le tag ${t}`} onClick={() => remove(t)}>
              ×
            </button>
          </span>
        ))}
      </div>
      <input
        className={ui.input}
        value={newTag}
        maxLength={20}
        placeholder="Nouveau tag..."
        aria-label="Nouveau tag"
        onChange={(e) => setNewTag(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            addTyped();
          }
        }}
      />
    </div>
  );
}
