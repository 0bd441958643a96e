import { useRef, useState, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { Activity, BellOff, Headphones, LayoutDashboard, Mic, Settings } from 'lucide-react';
import { useAuthStore } from '@/foundation/stores';
import { STATUS_COLORS, STATUS_LABELS, type PresenceStatus, type User } from '@/foundation/records';
import { usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import ui from '@/foundation/ui/ui.module.css';
import { copyText } from '@/foundation/ui/copyText';
import { MentionsButton, useToggleFocusMode } from '@/messaging';
import { useSetCustomStatus, useSetStatus } from './mutations';
import { statusLine } from './statusLine.pure';
import styles from './UserPanel.module.css';

const CHOICES: Exclude<PresenceStatus, 'offline'>[] = ['online', 'idle', 'dnd', 'invisible'];

export function Avatar({ user, size = 32 }: { user: Pick<User, 'username' | 'avatar' | 'status'>; size?: number }) {
  const status = user.status ?? 'online';
  return (
    <span className={styles.avatar} style={{ width: size, height: size }}>
      {user.avatar ? <img src={user.avatar} alt="" /> : <span aria-hidden="true">{Array.from(user.username)[0]?.toUpperCase()}</span>}
      <i className={styles.dot} style={{ background: STATUS_COLORS[status] }} aria-hidden="true" />
    </span>
  );
}

/** The signed-in user at the bottom of the channel column, with the status picker. */
export function UserPanel({ onToggleActivity }: { onToggleActivity?(): void }) {
  const user = useAuthStore((s) => s.user);
  const [picker, setPicker] = useState<{ left: number; bottom: number } | null>(null);
  const me = useRef<HTMLButtonElement>(null);
  const navigate = useNavigate();
  const focusMode = useToggleFocusMode();
  if (!user) return null;
  const focusTitle = user.focus_mode ? 'Mode focus actif — cliquer pour désactiver' : 'Activer mode focus (muet notifications)';

  const togglePicker = () => {
    if (picker) return setPicker(null);
    const box = me.current?.getBoundingClientRect();
    setPicker({ left: Math.max(8, box?.left ?? 8), bottom: window.innerHeight - (box?.top ?? window.innerHeight - 60) + 8 });
  };

  return (
    <div className={styles.panel}>
      <button ref={me} type="button" className={styles.me} title="Changer le statut" aria-expanded={!!picker} aria-haspopup="dialog" onClick={togglePicker}>
        <Avatar user={user} />
        <span className={styles.names}>
          <strong data-testid="signed-in-user">{user.username}</strong>
          <small data-testid="signed-in-status">{statusLine(user)}</small>
        </span>
      </button>
      <div className={styles.buttons}>
        <button
          type="button"
          className={user.focus_mode ? styles.active : undefined}
          title={focusTitle}
          aria-label={focusTitle}
          aria-pressed={!!user.focus_mode}
          onClick={() => !focusMode.isPending && focusMode.mutate(!user.focus_mode)}
        >
          <BellOff size={16} aria-hidden="true" />
        </button>
        <MentionsButton />
        <button type="button" disabled title="Pas dans un canal vocal" aria-label="Pas dans un canal vocal">
          <Mic size={16} aria-hidden="true" />
        </button>
        <button type="button" disabled title="Pas dans un canal vocal" aria-label="Pas dans un canal vocal">
          <Headphones size={16} aria-hidden="true" />
        </button>
        <button type="button" title="Activité récente" aria-label="Activité récente" onClick={onToggleActivity}>
          <Activity size={16} aria-hidden="true" />
        </button>
        <button type="button" title="Dashboard Admin" aria-label="Dashboard Admin" onClick={() => navigate('/admin')}>
          <LayoutDashboard size={16} aria-hidden="true" />
        </button>
        <button type="button" title="Paramètres (Ctrl+,)" aria-label="Paramètres (Ctrl+,)" onClick={() => navigate('/settings')}>
          <Settings size={16} aria-hidden="true" />
        </button>
      </div>
      {picker ? <StatusPicker user={user} at={picker} anchor={me} onClose={() => setPicker(null)} /> : null}
    </div>
  );
}

export function StatusPicker({
  user,
  at,
  anchor,
  onClose,
}: {
  user: User;
  at: { left: number; bottom: number };
  anchor?: RefObject<HTMLElement | null>;
  onClose(): void;
}) {
  const navigate = useNavigate();
  const box = useRef<HTMLDivElement>(null);
  const [emoji, setEmoji] = useState(user.custom_status_emoji ?? '');
  const [text, setText] = useState(user.custom_status ?? '');
  const setStatus = useSetStatus();
  const setCustom = useSetCustomStatus();
  const status = user.status ?? 'online';
  usePressOutside(box, onClose, anchor);
  useFocusTrap(box, { onEscape: onClose, initialFocus: () => box.current?.querySelector<HTMLElement>('[aria-checked="true"]') });

  const save = () => setCustom.mutate({ custom_status: text.trim() || null, custom_status_emoji: emoji.trim() || null }, { onSuccess: onClose });

  return (
    <div
      ref={box}
      role="dialog"
      aria-label="Statut et profil rapide"
      tabIndex={-1}
      className={`${ui.menu} ${styles.picker}`}
      style={{ left: at.left, bottom: at.bottom }}
    >
      <div className={styles.banner} style={user.banner ? { backgroundImage: `url(${user.banner})` } : undefined} />
      <div className={styles.pickerHead}>
        <Avatar user={user} size={48} />
        <div>
          <strong>{user.username}</strong>
          {user.discriminator ? <small>#{user.discriminator}</small> : null}
        </div>
        <button type="button" className={styles.idButton} onClick={() => void copyText(user.id, 'ID copié !', "Impossible de copier l'ID")}>
          ID
        </button>
      </div>
      {user.custom_status || user.bio ? <p className={styles.bio}>{user.custom_status || user.bio}</p> : null}
      <div role="radiogroup" aria-label="Statut">
        {CHOICES.map((s) => (
          <button key={s} type="button" role="radio" aria-checked={status === s} className={ui.menuItem} onClick={() => setStatus.mutate(s)}>
            <span className={ui.dot} style={{ background: STATUS_COLORS[s] }} aria-hidden="true" />
            {STATUS_LABELS[s]}
            {status === s ? <span aria-hidden="true"> ✓</span> : null}
          </button>
        ))}
      </div>
      <div className={ui.menuSep} />
      <div className={ui.menuHeading}>Statut personnalisé</div>
      <div className={styles.custom}>
        <input className={styles.emoji} value={emoji} maxLength={2} placeholder="😊" aria-label="Emoji du statut" onChange={(e) => setEmoji(e.target.value)} />
        <input
          value={text}
          maxLength={128}
          placeholder="Ex : En réunion"
          aria-label="Statut personnalisé"
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && save()}
        />
      </div>
      <div className={ui.actions}>
        <button type="button" className={ui.secondary} onClick={() => navigate('/settings')}>
          Profil
        </button>
        <button type="button" className={ui.primary} disabled={setCustom.isPending} onClick={save}>
          {setCustom.isPending ? '...' : 'Sauvegarder'}
        </button>
      </div>
    </div>
  );
}
