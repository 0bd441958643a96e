import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useState } from 'react';
import { toast } from 'sonner';
import { systemClock, type Clock } from '@/foundation/clock';
import { useFoundationStores } from '@/foundation/stores';
import { usePanel } from '../pickers/panel';
import { useCancelScheduled, useScheduleMessage } from './mutations';
import { scheduledKey, scheduledQuery } from './queries';
import { checkSchedule, earliestInputValue, shortDateTime } from './schedule.pure';
import styles from './tools.module.css';

export interface SchedulerProps {
  serverId: string;
  channelId: string;
  /** The composer's trimmed text. */
  text: string;
  onScheduled(): void;
  onClose(): void;
  clock?: Pick<Clock, 'now'>;
}

export function Scheduler({ serverId, channelId, text, onScheduled, onClose, clock = systemClock }: SchedulerProps) {
  const ref = usePanel<HTMLDivElement>(onClose);
  const fieldId = useId();
  const [time, setTime] = useState('');
  const [earliest, setEarliest] = useState(() => earliestInputValue(clock.now()));
  const pending = useQuery(scheduledQuery(serverId, channelId));
  const schedule = useScheduleMessage(serverId, channelId, () => {
    setTime('');
    onScheduled();
  });
  const cancel = useCancelScheduled(serverId, channelId);

  // A scheduled message that goes out arrives as any other message of the channel.
  const { gateway } = useFoundationStores();
  const queryClient = useQueryClient();
  useEffect(
    () =>
      gateway.getState().on('MESSAGE_CREATE', (m) => {
        if (m.message.channel_id === channelId) void queryClient.invalidateQueries({ queryKey: scheduledKey(serverId, channelId) });
      }),
    [gateway, queryClient, serverId, channelId],
  );

  const submit = () => {
    const check = checkSchedule(text, time);
    if (!check.ok) {
      toast.error(check.error);
      return;
    }
    schedule.mutate({ content: check.content, sendAt: check.sendAt });
  };

  const shown = text.trim();
  return (
    <div ref={ref} className={styles.panel} role="dialog" aria-label="Programmer un message">
      <h3 className={styles.title}>Programmer un message</h3>
      {shown === '' ? <p className={styles.hint}>Écris un message dans l'input avant de programmer.</p> : <p className={styles.preview}>{shown}</p>}
      <label className={styles.field} htmlFor={fieldId}>
        Date et heure d'envoi
        <input
          id={fieldId}
          type="datetime-local"
          min={earliest}
          value={time}
          onFocus={() => setEarliest(earliestInputValue(clock.now()))}
          onChange={(e) => setTime(e.target.value)}
        />
      </label>
      <div className={styles.actions}>
        <button type="button" className={styles.primary} disabled={schedule.isPending} onClick={submit}>
          {schedule.isPending ? 'Programmation...' : 'Programmer'}
        </button>
      </div>
      <h3 className={styles.title}>En attente</h3>
      {pending.data && pending.data.length > 0 ? (
        <ul className={styles.pending}>
          {pending.data.map((m) => (
            <li key={m.id} className={styles.pendingItem}>
              <div className={styles.pendingText}>
                <time className={styles.pendingTime} dateTime={m.send_at}>
                  {shortDateTime(m.send_at)}
                </time>
                <span className={styles.pendingContent} title={m.content}>
                  {m.content}
                </span>
              </div>
              <button type="button" className={styles.secondary} disabled={cancel.isPending} onClick={() => cancel.mutate(m.id)}>
                Annuler
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <p className={styles.empty}>{pending.isPending ? 'Chargement…' : 'Aucun message programmé'}</p>
      )}
    </div>
  );
}
