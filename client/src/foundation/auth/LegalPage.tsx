import { Link } from 'react-router';
import { ADMIN_EMAIL } from '../siteSettings';
import styles from './AuthScreen.module.css';

/** "/legal": what an instance says about itself until its administrator points the links elsewhere. */
export default function LegalPage() {
  return (
    <main className={styles.page}>
      <article className={`${styles.card} ${styles.legal}`}>
        <h1 className={styles.title}>Mentions légales & confidentialité</h1>
        <h2>Éditeur du service</h2>
        <p>
          Ce serveur Lumenwick est hébergé et administré par son administrateur, joignable à l'adresse{' '}
          <a href={`mailto:${ADMIN_EMAIL}`} target="_blank" rel="noopener noreferrer">
            {ADMIN_EMAIL}
          </a>
          .
        </p>
        <h2>Données conservées</h2>
        <p>
          Votre compte (nom d'utilisateur, adresse e-mail et empreinte du mot de passe), vos messages, vos fichiers et vos réglages sont conservés sur ce serveur, et
          nulle part ailleurs. Les messages privés chiffrés de bout en bout ne peuvent pas être lus par le serveur.
        </p>
        <h2>Cookies</h2>
        <p>Dans un navigateur, seuls les cookies nécessaires à votre session sont utilisés : ni publicité, ni mesure d'audience.</p>
        <h2>Vos droits</h2>
        <p>Vous pouvez modifier vos informations et supprimer votre compte depuis les paramètres. Pour toute autre demande, écrivez à l'administrateur.</p>
        <nav className={styles.links}>
          <Link to="/">← Retour à l'accueil</Link>
        </nav>
      </article>
    </main>
  );
}
