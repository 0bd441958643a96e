// What a server shows instead of a channel: the rules to accept first, or the welcome of a server
// without any text channel.
import { useId, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { isVoiceLike, type ServerDetail } from '@/foundation/records';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import { initials } from './channelView.pure';
import { useVerifyMembership } from './mutations';
import styles from './channel.module.css';

export function VerificationGate({ detail }: { detail: ServerDetail }) {
  const box = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const [accepted, setAccepted] = useState(false);
  const verify = useVerifyMembership(detail.server.id);
  // No way out but accepting: Escape does nothing.
  useFocusTrap(box, { onEscape: () => {} });
  const rules = detail.server.verification_rules;
  return (
    <div className={styles.gateBackdrop}>
      <div ref={box} role="dialog" aria-modal="true" aria-labelledby={titleId} className={styles.gate}>
        <h2 id={titleId}>Vérification requise</h2>
        <p className={styles.gateServer}>{detail.name}</p>
        <p>Ce serveur exige que tu acceptes ses règles avant d'accéder aux canaux.</p>
        <section className={styles.rules} aria-label="Règles du serveur" tabIndex={0}>
          <h3>Règles du serveur</h3>
          <pre>{rules ? rules : 'Aucune règle spécifiée.'}</pre>
        </section>
        <label className={styles.check}>
          <input type="checkbox" checked={accepted} onChange={(e) => setAccepted(e.target.checked)} />
          J'ai lu et j'accepte les règles du serveur
        </label>
        <button type="button" className={styles.primary} disabled={!accepted || verify.isPending} onClick={() => verify.mutate()}>
          {verify.isPending ? 'Vérification...' : 'Accéder au serveur'}
        </button>
      </div>
    </div>
  );
}

export function WelcomeScreen({ detail }: { detail: ServerDetail }) {
  const navigate = useNavigate();
  const { server, name } = detail;
  const listed = detail.channels.filter((c) => !isVoiceLike(c.type)).slice(0, 8);
  const count = detail.member_count;
  return (
    <div className={styles.welcome}>
      {server.banner ? <img className={styles.welcomeBanner} src={server.banner} alt="" /> : <div className={styles.strip} aria-hidden="true" />}
      <div className={styles.welcomeBody}>
        <div className={styles.welcomeIcon} aria-hidden="true">
          {server.icon ? <img src={server.icon} alt="" /> : initials(name)}
        </div>
        <h1>Bienvenue sur {name} !</h1>
        <p>{server.welcome_message || server.description || `Voici le serveur ${name}. Commence par choisir un canal et rejoindre la conversation !`}</p>
        <p className={styles.muted}>
          {count} membre{count > 1 ? 's' : ''}
        </p>
        {listed.length ? (
          <section aria-label="Canaux disponibles">
            <h2>Canaux disponibles</h2>
            <ul className={styles.welcomeChannels}>
              {listed.map((c) => (
                <li key={c.id}>
                  <button type="button" aria-label={`Rejoindre #${c.name}`} onClick={() => navigate(`/servers/${server.id}/channels/${c.id}`)}>
                    # {c.name}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ) : null}
      </div>
    </div>
  );
}
