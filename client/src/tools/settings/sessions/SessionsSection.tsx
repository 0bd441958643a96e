import { useQuery } from '@tanstack/react-query';
import { Laptop, LogOut, Monitor, ShieldCheck, Smartphone } from 'lucide-react';
import { useRevokeSession, useRevokeSessions } from '../mutations';
import { sessionsQuery } from '../queries';
import {
  browserBadge,
  dayOf,
  deviceKind,
  deviceLabel,
  ipsWord,
  othersWord,
  relativeTime,
  sessionFigures,
  sessionsWord,
  splitSessions,
  type SessionRecord,
} from './sessions.pure';
import ui from '@/foundation/ui/ui.module.css';
import styles from '../settings.module.css';

function DeviceIcon({ device }: { device: SessionRecord['device'] }) {
  return deviceKind(device) === 'phone' ? <Smartphone size={20} aria-hidden="true" /> : <Monitor size={20} aria-hidden="true" />;
}

function DeviceName({ session }: { session: SessionRecord }) {
  const label = deviceLabel(session.device);
  const badge = browserBadge(session.device);
  return (
    <span className={styles.deviceName}>
      <strong title={label}>{label}</strong>
      {badge ? <span className={styles.badge}>{badge}</span> : null}
    </span>
  );
}

export default function SessionsSection() {
  const { data: sessions = [], isPending } = useQuery(sessionsQuery());
  const revoke = useRevokeSession();
  const revokeAll = useRevokeSessions();
  if (isPending) return <p className={styles.muted}>Chargement...</p>;

  const figures = sessionFigures(sessions);
  const { current, others } = splitSessions(sessions);
  const now = new Date();
  const figureRows: [number, string][] = [
    [figures.sessions, sessionsWord(figures.sessions)],
    [figures.ips, ipsWord(figures.ips)],
    [figures.others, othersWord(figures.others)],
  ];

  return (
    <div className={styles.sessions}>
      <ul className={styles.figures} data-testid="session-figures">
        {figureRows.map(([n, word]) => (
          <li key={word}>
            <strong>{n}</strong> <span>{word}</span>
          </li>
        ))}
      </ul>

      {current === null ? <p className={styles.muted}>Aucune session enregistrée</p> : null}

      {current ? (
        <section aria-labelledby="lw-session-current">
          <h3 id="lw-session-current" className={ui.sectionTitle}>
            <ShieldCheck size={14} aria-hidden="true" /> Session actuelle
          </h3>
          <div className={`${styles.session} ${styles.current}`} data-testid="current-session">
            <DeviceIcon device={current.device} />
            <div className={styles.sessionText}>
              <span className={styles.deviceName}>
                <DeviceName session={current} />
                <span className={styles.currentBadge}>Actuelle</span>
              </span>
              <span className={styles.muted}>
                {current.ip || '—'} · Connecté {relativeTime(current.last_seen, now)}
              </span>
              <span className={styles.muted}>Depuis le {dayOf(current.created_at)}</span>
            </div>
          </div>
        </section>
      ) : null}

      {others.length > 0 ? (
        <section aria-labelledby="lw-session-others">
          <div className={styles.othersHead}>
            <h3 id="lw-session-others" className={ui.sectionTitle}>
              <Laptop size={14} aria-hidden="true" /> Autres sessions ({others.length})
            </h3>
            <button type="button" className={ui.danger} disabled={revokeAll.isPending} onClick={() => revokeAll.mutate(others.map((s) => s.id))}>
              {revokeAll.isPending ? 'Révocation...' : 'Tout révoquer'}
            </button>
          </div>
          <ul className={styles.sessionList}>
            {others.map((session) => (
              <li key={session.id} className={styles.session} data-testid="other-session">
                <DeviceIcon device={session.device} />
                <div className={styles.sessionText}>
                  <DeviceName session={session} />
                  <span className={styles.muted}>
                    {session.ip || '—'} · {relativeTime(session.last_seen, now)}
                  </span>
                  <span className={styles.muted}>Créé le {dayOf(session.created_at)}</span>
                </div>
                <button
                  type="button"
                  className={styles.revoke}
                  title="Révoquer cette session"
                  aria-label="Révoquer cette session"
                  disabled={revoke.isPending && revoke.variables === session.id}
                  onClick={() => revoke.mutate(session.id)}
                >
                  <LogOut size={16} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </div>
  );
}
