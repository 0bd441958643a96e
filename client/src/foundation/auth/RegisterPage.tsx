import { useState, type FormEvent } from 'react';
import { Link, Navigate, useNavigate, useSearchParams } from 'react-router';
import { toast } from 'sonner';
import { errorText } from '../http/errors';
import { useAuthStore } from '../stores';
import { legalPageUrl } from '../siteSettings';
import styles from './AuthScreen.module.css';
import { Logo3D } from './Logo3D';
import { PasswordInput } from './PasswordInput';
import { STRENGTH, carryRedirect, passwordScore, redirectTarget, safeRedirect, strengthLevel } from './signInRules';

const MISMATCH = 'Les mots de passe ne correspondent pas';

export default function RegisterPage() {
  const register = useAuthStore((s) => s.register);
  const user = useAuthStore((s) => s.user);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const redirect = safeRedirect(params.get('redirect'));
  // Set from the submit on: this screen's own registration then navigates by itself.
  const [registering, setRegistering] = useState(false);
  const [username, setUsername] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);

  const score = passwordScore(password);
  const strength = STRENGTH[strengthLevel(score)];
  const mismatch = confirm !== '' && confirm !== password;

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (password !== confirm) {
      toast.error(MISMATCH);
      return;
    }
    setBusy(true);
    setRegistering(true);
    try {
      const created = await register(username, email, password);
      if (created.user?.email_verified === false) {
        // The address still has to be proven: the code goes to it, or comes back here without mail.
        navigate('/verify-email', { state: { email: created.user.email || email, dev_code: created.devCode, redirect } });
      } else {
        navigate(redirectTarget(redirect));
      }
    } catch (err) {
      setRegistering(false);
      toast.error(errorText(err, "Erreur lors de l'inscription"));
    } finally {
      setBusy(false);
    }
  }

  // Someone already signed in has nothing to do here.
  if (user && !registering) return <Navigate to={redirectTarget(redirect)} replace />;

  return (
    <main className={styles.page}>
      <section className={styles.card}>
        <header className={styles.head}>
          <Logo3D size={56} />
          <h1 className={styles.title}>Créer un compte</h1>
          <p className={styles.subtitle}>Rejoins Lumenwick gratuitement</p>
        </header>

        <form className={styles.form} onSubmit={submit}>
          <label className={styles.field}>
            <span className={styles.labelRow}>Nom d'utilisateur</span>
            <input
              className={styles.input}
              name="username"
              value={username}
              onChange={(e) => setUsername(e.target.value)}
              placeholder="tonpseudo"
              required
              minLength={2}
              maxLength={32}
              autoComplete="username"
              autoCapitalize="none"
              autoCorrect="off"
              spellCheck={false}
              autoFocus
            />
          </label>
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
            />
          </label>
          <div className={styles.field}>
            <div className={styles.labelRow}>
              <label htmlFor="register-password">Mot de passe</label>
              {password !== '' && (
                <span data-testid="strength-label" aria-live="polite" style={{ color: strength.color, textTransform: 'none' }}>
                  {strength.label}
                </span>
              )}
            </div>
            <PasswordInput
              id="register-password"
              name="password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
              placeholder="8 caractères minimum"
              autoComplete="new-password"
              required
              minLength={8}
            />
            {password !== '' && (
              <div className={styles.bars} aria-hidden="true" data-score={score}>
                {[0, 1, 2, 3, 4].map((i) => (
                  <span key={i} className={styles.bar} style={i < score ? { background: strength.color } : undefined} />
                ))}
              </div>
            )}
          </div>
          <label className={styles.field}>
            <span className={styles.labelRow}>Confirmer le mot de passe</span>
            <input
              className={mismatch ? `${styles.input} ${styles.inputInvalid}` : styles.input}
              type="password"
              name="confirm"
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
              placeholder="Répéter le mot de passe"
              autoComplete="new-password"
              aria-invalid={mismatch}
              required
            />
            {mismatch && <span className={styles.fieldError}>{MISMATCH}</span>}
          </label>
          <button type="submit" className={styles.primary} disabled={busy || mismatch}>
            {busy ? 'Création...' : 'Créer un compte'}
          </button>
          <p className={`${styles.notice} ${styles.small}`}>
            En créant un compte, vous acceptez les{' '}
            <a href={legalPageUrl()} target="_blank" rel="noopener noreferrer">
              conditions d'utilisation et la politique de confidentialité
            </a>
            .
          </p>
        </form>

        <nav className={styles.links}>
          <span>
            Déjà un compte ? <Link to={carryRedirect('/login', redirect)}>Se connecter</Link>
          </span>
          <Link to="/">← Retour à l'accueil</Link>
        </nav>
      </section>
    </main>
  );
}
