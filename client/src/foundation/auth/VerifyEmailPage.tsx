import { useEffect, useRef, useState, type ClipboardEvent, type FormEvent, type KeyboardEvent } from 'react';
import { Link, Navigate, useLocation, useNavigate } from 'react-router';
import { toast } from 'sonner';
import type { AxiosError } from 'axios';
import { resendVerification, verifyEmail } from './api';
import { errorText } from '../http/errors';
import { useAuthStore } from '../stores';
import { Spinner } from '../ui/Spinner';
import styles from './AuthScreen.module.css';
import { VERIFY_CODE_LENGTH, carryRedirect, initialBoxes, lastDigit, pastedCode, redirectTarget, verifyVisit, type VerifyVisit } from './signInRules';

export default function VerifyEmailPage() {
  const location = useLocation();
  const user = useAuthStore((s) => s.user);
  const loading = useAuthStore((s) => s.loading);
  const visit = verifyVisit(location.state, user);
  // Without an address in hand, who the user is decides: wait for the sign-in check.
  if ('goTo' in visit && loading) return <Spinner fullWindow />;
  if ('goTo' in visit) return <Navigate to={visit.goTo} replace />;
  // A new visit brings a new address or code: start from fresh boxes.
  return <VerifyForm key={location.key} visit={visit.show} signedIn={user !== null} />;
}

function VerifyForm({ visit, signedIn }: { visit: VerifyVisit; signedIn: boolean }) {
  const { email, redirect } = visit;
  const navigate = useNavigate();
  const storeTokens = useAuthStore((s) => s.storeTokens);
  const fetchMe = useAuthStore((s) => s.fetchMe);
  const [devCode, setDevCode] = useState(visit.devCode);
  const [boxes, setBoxes] = useState<string[]>(() => initialBoxes(visit.devCode));
  const [busy, setBusy] = useState(false);
  const [resending, setResending] = useState(false);
  const [coolingDown, setCoolingDown] = useState(false);
  const refs = useRef<(HTMLInputElement | null)[]>([]);
  const cooldown = useRef<number | undefined>(undefined);
  const hasDevCode = devCode !== null;

  useEffect(() => {
    if (!visit.devCode) refs.current[0]?.focus();
  }, [visit.devCode]);
  useEffect(() => () => window.clearTimeout(cooldown.current), []);

  const code = boxes.join('');
  const complete = code.length === VERIFY_CODE_LENGTH;

  function type(index: number, value: string) {
    const digit = lastDigit(value);
    if (digit === null) {
      if (value === '') setBoxes((b) => b.map((d, i) => (i === index ? '' : d)));
      return;
    }
    setBoxes((b) => b.map((d, i) => (i === index ? digit : d)));
    refs.current[index + 1]?.focus();
  }

  function keyDown(index: number, event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Backspace' && boxes[index] === '' && index > 0) {
      event.preventDefault();
      refs.current[index - 1]?.focus();
    }
  }

  function paste(event: ClipboardEvent<HTMLInputElement>) {
    event.preventDefault();
    const digits = pastedCode(event.clipboardData.getData('text'));
    if (!digits) return;
    setBoxes(digits);
    refs.current[VERIFY_CODE_LENGTH - 1]?.focus();
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (!complete) {
      toast.error('Entre les 4 chiffres');
      return;
    }
    setBusy(true);
    try {
      storeTokens(await verifyEmail(email, code));
      await fetchMe();
      toast.success('Compte créé !');
      navigate(redirectTarget(redirect));
    } catch (err) {
      toast.error(errorText(err, 'Code invalide'));
    } finally {
      setBusy(false);
    }
  }

  async function resend() {
    setResending(true);
    try {
      const fresh = (await resendVerification())?.dev_code;
      if (typeof fresh === 'string' || typeof fresh === 'number') {
        setDevCode(String(fresh));
        setBoxes(initialBoxes(fresh));
      } else {
        setBoxes(initialBoxes(null));
        refs.current[0]?.focus();
      }
      toast.success('Nouveau code envoyé');
    } catch (err) {
      toast.error(errorText(err, "Impossible d'envoyer un nouveau code"));
      const wait = Number((err as AxiosError<{ retry_after?: unknown }>)?.response?.data?.retry_after);
      if (Number.isFinite(wait) && wait > 0) {
        // Asking again before the server allows it would only be refused.
        setCoolingDown(true);
        window.clearTimeout(cooldown.current);
        cooldown.current = window.setTimeout(() => setCoolingDown(false), wait * 1000);
      }
    } finally {
      setResending(false);
    }
  }

  return (
    <main className={styles.page}>
      <section className={styles.card}>
        <header className={styles.head}>
          <div className={styles.envelope} aria-hidden="true">
            ✉️
          </div>
          <h1 className={styles.title}>Vérifie ton email</h1>
        </header>
        <form className={styles.form} onSubmit={submit}>
          {hasDevCode ? (
            <p className={styles.warning}>
              <strong>⚠ SMTP non configuré — mode self-hosted</strong>
              Ton code est affiché directement ici. Configure SMTP pour envoyer de vrais emails.
            </p>
          ) : (
            <p className={styles.notice} style={{ textAlign: 'center' }}>
              Un code de vérification a été envoyé à
            </p>
          )}
          <p className={styles.email} style={{ textAlign: 'center' }}>
            {email}
          </p>
          <div className={styles.digits} role="group" aria-label="Code de vérification à 4 chiffres">
            {boxes.map((digit, i) => (
              <input
                key={i}
                ref={(el) => {
                  refs.current[i] = el;
                }}
                className={`${styles.input} ${styles.digit}`}
                value={digit}
                inputMode="numeric"
                autoComplete={i === 0 ? 'one-time-code' : 'off'}
                aria-label={`Chiffre ${i + 1} sur 4`}
                onChange={(e) => type(i, e.target.value)}
                onKeyDown={(e) => keyDown(i, e)}
                onPaste={paste}
                onFocus={(e) => e.target.select()}
              />
            ))}
          </div>
          <button type="submit" className={styles.primary} disabled={busy || !complete}>
            {busy ? 'Vérification...' : 'Confirmer le compte'}
          </button>
          {signedIn && (
            <button type="button" className={styles.secondary} onClick={() => void resend()} disabled={resending || coolingDown}>
              {resending ? 'Envoi...' : 'Renvoyer un code'}
            </button>
          )}
        </form>
        <nav className={styles.links} aria-label="Autres actions">
          {signedIn ? (
            // The account works before its address is proven; the code can be entered later.
            <Link to={redirectTarget(redirect)}>Vérifier plus tard</Link>
          ) : (
            <>
              <Link to={carryRedirect('/register', redirect)}>← Recommencer l'inscription</Link>
              <Link to={carryRedirect('/login', '/verify-email')}>Se connecter pour recevoir un nouveau code</Link>
            </>
          )}
        </nav>
      </section>
    </main>
  );
}
