import { useId, useRef, useState } from 'react';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import ui from '@/foundation/ui/ui.module.css';
import { reminderPresets, reminderRefusal } from './actions.pure';
import { useRemindMessage } from './mutations';
import styles from './actions.module.css';

export interface ReminderPopoverProps {
  messageId: string;
  onClose(): void;
  /** The clock the presets are read from; the page's own by default. */
  now?: () => Date;
}

/** "Me rappeler": hangs under the bottom right corner of the element that holds it. */
export function ReminderPopover({ messageId, onClose, now = () => new Date() }: ReminderPopoverProps) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const [custom, setCustom] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const remind = useRemindMessage(onClose);
  useFocusTrap(box, { onEscape: onClose });
  usePressOutside(box, onClose);

  const ask = (at: Date) => {
    const why = reminderRefusal(at, now());
    setRefusal(why);
    if (!why) remind.mutate({ messageId, at });
  };
  const busy = remind.isPending;

  return (
    <div ref={box} role="dialog" aria-labelledby={titleId} className={styles.popover} onClick={(e) => e.stopPropagation()}>
      <h3 id={titleId}>Me rappeler</h3>
      <div className={styles.presets}>
        {/* The labels only: each time is read at the click. */}
        {reminderPresets(now()).map((p, i) => (
          <button
            key={p.label}
            type="button"
            className={styles.preset}
            disabled={busy}
            onClick={() => {
              const at = reminderPresets(now())[i]!.at;
              ask(at);
            }}
          >
            {p.label}
          </button>
        ))}
        <button type="button" className={styles.preset} aria-expanded={custom !== null} disabled={busy} onClick={() => setCustom(custom === null ? '' : null)}>
          Personnalisé
        </button>
      </div>
      {custom !== null ? (
        <form
          className={styles.custom}
          onSubmit={(e) => {
            e.preventDefault();
            ask(new Date(custom));
          }}
        >
          <input type="datetime-local" className={ui.input} aria-label="Date et heure du rappel" value={custom} onChange={(e) => setCustom(e.target.value)} />
          <button type="submit" className={ui.primary} disabled={busy || custom === ''}>
            Définir
          </button>
        </form>
      ) : null}
      {refusal ? (
        <p role="alert" className={styles.refusal}>
          {refusal}
        </p>
      ) : null}
    </div>
  );
}
