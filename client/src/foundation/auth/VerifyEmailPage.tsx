import { useEffect, useRef, useState, type ClipboardEvent, type FormEvent, type KeyboardEvent } from 'react';
import { Link, Navigate, useLocation, useNavigate } from 'react-router';
import { toast } from 'sonner';
import { ApiClient, errorText } from '../api';
import { useAuthStore } from '../authStore';
import styles from './AuthScreen.module.css';
import { VERIFY_CODE_LENGTH, initialBoxes, lastDigit, pastedCode } from './signInRules';

interface VerifyState {
  email?: unknown;
  dev_code?: unknown;
}

export default function VerifyEmailPage() {
  const location = useLocation();
  const state = (location.state ?? {}) as VerifyState;
  const email = typeof state.email === 'string' && state.email !== '' ? state.email : null;
  if (!email) return <Navigate to="/register" replace />;
  // A new visit brings a new address or code: start from fresh boxes.
  return <VerifyForm key={location.key} email={email} devCode={state.dev_code} />;
}

function VerifyForm({ email, devCode }: { email: string; devCode: unknown }) {
  const navigate = useNavigate();
  const storeTokens = useAuthStore((s) => s.storeTokens);
  const fetchMe = useAuthStore((s) => s.fetchMe);
  const hasDevCode = devCode !== undefined && devCode !== null && devCode !== '';
  const [boxes, setBoxes] = useState<string[]>(() => initialBoxes(devCode));
  const [busy, setBusy] = useState(false);
  const refs = useRef<(HTMLInputElement | null)[]>([]);

  useEffect(() => {
    if (!hasDevCode) refs.current[0]?.focus();
  }, [hasDevCode]);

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
      const { data } = await ApiClient.post('/auth/verify-email', { email, code });
      storeTokens(data);
      await fetchMe();
      toast.success('Compte créé !');
      navigate('/');
    } catch (err) {
      toast.error(errorText(err, 'Code invalide'));
    } finally {
      setBusy(false);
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
        </form>
        <nav className={styles.links}>
          <Link to="/register">← Recommencer l'inscription</Link>
        </nav>
      </section>
    </main>
  );
}
