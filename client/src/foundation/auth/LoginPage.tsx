import { useState, type FormEvent } from 'react';
import { Link, Navigate, useNavigate, useSearchParams } from 'react-router';
import { toast } from 'sonner';
import { errorCode, errorText } from '../http/errors';
import { useAuthStore } from '../stores';
import { ADMIN_EMAIL, legalPageUrl } from '../siteSettings';
import styles from './AuthScreen.module.css';
import { Logo3D } from './Logo3D';
import { PasswordInput } from './PasswordInput';
import { SECOND_FACTOR_MAX_LENGTH, carryRedirect, filterSecondFactorCode, redirectTarget } from './signInRules';

export default function LoginPage() {
  const login = useAuthStore((s) => s.login);
  const user = useAuthStore((s) => s.user);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const redirect = params.get('redirect');
  // Set from the submit on: this screen's own sign-in then navigates by itself.
  const [signingIn, setSigningIn] = useState(false);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [secondStep, setSecondStep] = useState(false);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setSigningIn(true);
    try {
      await login(email, password, secondStep ? code : undefined);
      navigate(redirectTarget(redirect));
    } catch (err) {
      setSigningIn(false);
      if (errorCode(err) === 'totp_required') {
        setSecondStep(true);
        setCode('');
        toast('Entrez votre code 2FA');
      } else {
        toast.error(errorText(err, 'Erreur de connexion'));
      }
    } finally {
      setBusy(false);
    }
  }

  // Someone already signed in has nothing to do here.
  if (user && !signingIn) return <Navigate to={redirectTarget(redirect)} replace />;

  const label = busy ? 'Connexion...' : secondStep ? 'Valider le code' : 'Se connecter';
  const disabled = busy || (secondStep && code.length < 6);

  return (
    <main className={styles.page}>
      <section className={styles.card}>
        <header className={styles.head}>
          <Logo3D size={56} />
          <h1 className={styles.title}>Content de te revoir !</h1>
          <p className={styles.subtitle}>Connecte-toi à ton compte Lumenwick</p>
        </header>

        <form className={styles.form} onSubmit={submit}>
          {secondStep ? (
            <>
              <p className={styles.notice}>
                La double authentification est activée. Entrez votre code depuis l'application d'authentification, ou l'un de vos codes de secours si vous avez perdu
                l'accès.
              </p>
              <label className={styles.field}>
                <span className={styles.labelRow}>Code 2FA ou code de secours</span>
                <input
                  className={styles.input}
                  name="totp_code"
                  value={code}
                  onChange={(e) => setCode(filterSecondFactorCode(e.target.value))}
                  maxLength={SECOND_FACTOR_MAX_LENGTH}
                  placeholder="000000"
                  autoComplete="one-time-code"
                  autoCapitalize="off"
                  autoCorrect="off"
                  spellCheck={false}
                  autoFocus
                />
              </label>
            </>
          ) : (
            <>
              <label className={styles.field}>
                <span className={styles.labelRow}>Email</span>
                <input
                  className={styles.input}
                  type="email"
                  name="email"
                  value={email}
                  onChange={(e) => setEmail(e.target.value)}
                  placeholder="toi@exemple.fr"
                  autoComplete="email"
                  required
                  autoFocus
                />
              </label>
              <label className={styles.field}>
                <span className={styles.labelRow}>Mot de passe</span>
                <PasswordInput
                  name="password"
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                  placeholder="••••••••"
                  autoComplete="current-password"
                  required
                />
              </label>
            </>
          )}
          <button type="submit" className={styles.primary} disabled={disabled}>
            {label}
          </button>
          {secondStep && (
            <button type="button" className={styles.secondary} onClick={() => setSecondStep(false)} disabled={busy}>
              ← Retour
            </button>
          )}
        </form>

        {!secondStep && (
          <nav className={styles.links}>
            <span>
              Pas de compte ? <Link to={carryRedirect('/register', redirect)}>S'inscrire</Link>
            </span>
            <span>
              Mot de passe oublié ?{' '}
              <a href={`mailto:${ADMIN_EMAIL}`} target="_blank" rel="noopener noreferrer">
                Contacter l'administrateur
              </a>
            </span>
            <Link to="/">← Retour à l'accueil</Link>
            <a className={styles.small} href={legalPageUrl()} target="_blank" rel="noopener noreferrer">
              Mentions légales & confidentialité
            </a>
          </nav>
        )}
      </section>
    </main>
  );
}
