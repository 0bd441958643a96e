import { useId, useRef, useState, type RefObject } from 'react';
import { useQuery } from '@tanstack/react-query';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import type { NotifLevel } from './api';
import { useSaveChannelNotif } from './mutations';
import { channelNotifQuery } from './queries';
import styles from './channel.module.css';

const LEVELS: [NotifLevel, string, string][] = [
  ['inherit', 'Par défaut du serveur', 'Suit les paramètres du serveur'],
  ['all', 'Tous les messages', 'Notification pour chaque message'],
  ['mentions', 'Mentions seulement', 'Uniquement les @mentions et réponses'],
  ['nothing', 'Aucune notification', 'Silencieux pour ce canal'],
];

export function NotificationPopover({
  channelId,
  narrow,
  anchor,
  onClose,
}: {
  channelId: string;
  narrow: boolean;
  anchor: RefObject<HTMLElement | null>;
  onClose(): void;
}) {
  const setting = useQuery(channelNotifQuery(channelId));
  if (setting.isPending) return null;
  // A setting that cannot be read shows the defaults.
  const initial = setting.data ?? { level: 'inherit' as const, muted: false };
  return <PopoverBody channelId={channelId} narrow={narrow} anchor={anchor} onClose={onClose} initial={initial} />;
}

function PopoverBody({
  channelId,
  narrow,
  anchor,
  onClose,
  initial,
}: {
  channelId: string;
  narrow: boolean;
  anchor: RefObject<HTMLElement | null>;
  onClose(): void;
  initial: { level: NotifLevel; muted: boolean };
}) {
  const ref = useRef<HTMLDivElement>(null);
  const name = useId();
  const [level, setLevel] = useState<NotifLevel>(initial.level);
  const [muted, setMuted] = useState(initial.muted);
  const save = useSaveChannelNotif(channelId);
  usePressOutside(ref, onClose, anchor);
  return (
    <>
      {narrow ? <div className={styles.sheetBackdrop} aria-hidden="true" /> : null}
      <div
        ref={ref}
        role="dialog"
        aria-label="Paramètres de notifications"
        className={narrow ? styles.sheet : styles.popover}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onClose();
            anchor.current?.focus();
          }
        }}
      >
        <fieldset className={styles.levels}>
          <legend>Notifications</legend>
          {LEVELS.map(([key, label, help]) => (
            <label key={key} className={styles.level}>
              <input type="radio" name={name} value={key} checked={level === key} onChange={() => setLevel(key)} />
              <span>
                <strong>{label}</strong>
                <small>{help}</small>
              </span>
            </label>
          ))}
        </fieldset>
        <label className={styles.level}>
          <input type="checkbox" checked={muted} onChange={(e) => setMuted(e.target.checked)} />
          <span>
            <strong>Mettre en sourdine</strong>
            <small>Aucun son ni badge</small>
          </span>
        </label>
        <button type="button" className={styles.primary} disabled={save.isPending} onClick={() => save.mutate({ level, muted }, { onSuccess: onClose })}>
          {save.isPending ? 'Enregistrement…' : 'Appliquer'}
        </button>
      </div>
    </>
  );
}
