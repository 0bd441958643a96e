import { Download, Hash, Lock, Monitor, Palette, Server, ShieldCheck, Sparkles, Video } from 'lucide-react';
import type { ComponentType } from 'react';
import { Link } from 'react-router';
import { useAuthStore } from '../stores';
import { DOWNLOAD_VERSION, downloadUrl, legalPageUrl } from '../siteSettings';
import styles from './HomePage.module.css';
import { Logo3D } from './Logo3D';

interface Feature {
  icon: ComponentType<{ size?: number; 'aria-hidden'?: boolean }>;
  title: string;
  text: string;
}

const FEATURES: Feature[] = [
  { icon: Lock, title: 'Chiffrement E2E', text: 'Vos messages privés sont chiffrés de bout en bout : même le serveur ne peut pas les lire.' },
  { icon: Video, title: 'Audio & Vidéo', text: 'Salons vocaux, appels, caméras et partage d’écran, directement entre vous.' },
  { icon: Server, title: 'Self-Hosted', text: 'Un seul programme à installer chez vous. Vos données restent sur votre machine.' },
  { icon: Palette, title: '28 Thèmes', text: 'Clair, sombre ou coloré : adaptez l’interface, la densité et la police à vos goûts.' },
  { icon: ShieldCheck, title: 'Sécurité Renforcée', text: 'Double authentification, sessions révocables et mots de passe protégés par argon2id.' },
  { icon: Sparkles, title: 'Riche en fonctions', text: 'Fils, forums, sondages, tâches, recherche, réactions et messages épinglés.' },
];

const MOCK_MESSAGES = [
  { author: 'Camille', color: '#ffb347', time: "Aujourd'hui à 09:12", text: 'Bonjour tout le monde ! La réunion est décalée à 14 h.' },
  { author: 'Yanis', color: '#7ab8ff', time: "Aujourd'hui à 09:14", text: 'Parfait, je prépare la démo du nouveau salon vocal.' },
  { author: 'Léa', color: '#9be38d', time: "Aujourd'hui à 09:15", text: 'Je partage mon écran à 14 h pour la revue des maquettes.' },
];

const DOWNLOADS = [
  {
    title: 'Client Desktop Windows',
    files: [
      { label: 'Version portable', file: `Lumenwick-${DOWNLOAD_VERSION}-portable.exe` },
      { label: 'Installeur', file: `Lumenwick-Setup-${DOWNLOAD_VERSION}.exe` },
    ],
  },
  {
    title: 'Client Desktop Linux',
    files: [
      { label: 'Paquet .deb', file: `lumenwick_${DOWNLOAD_VERSION}_amd64.deb` },
      { label: 'AppImage', file: `Lumenwick-${DOWNLOAD_VERSION}.AppImage` },
    ],
  },
];

export default function HomePage() {
  const signedIn = useAuthStore((s) => s.user !== null);
  return (
    <div className={styles.page}>
      <header className={styles.topbar}>
        <Link to="/" className={styles.brand}>
          <Logo3D size={40} />
          <span>Lumenwick</span>
        </Link>
        <nav className={styles.actions} aria-label="Compte">
          {signedIn ? (
            <Link to="/friends" className={styles.cta}>
              Ouvrir Lumenwick
            </Link>
          ) : (
            <>
              <Link to="/login" className={styles.ghost}>
                Se connecter
              </Link>
              <Link to="/register" className={styles.cta}>
                S'inscrire
              </Link>
            </>
          )}
        </nav>
      </header>

      <main>
        <section className={styles.hero}>
          <div className={styles.heroText}>
            <h1 className={styles.headline}>
              Votre messagerie, vos serveurs, <span className={styles.glow}>sans compromis</span>
            </h1>
            <p className={styles.pitch}>
              Lumenwick réunit vos communautés, vos conversations privées et vos salons vocaux dans une messagerie instantanée que vous hébergez vous-même. Rapide,
              chiffrée et entièrement en français, elle fonctionne dans le navigateur comme sur votre bureau.
            </p>
            <div className={styles.heroActions}>
              {signedIn ? (
                <Link to="/friends" className={styles.cta}>
                  Ouvrir Lumenwick
                </Link>
              ) : (
                <>
                  <Link to="/register" className={styles.cta}>
                    S'inscrire
                  </Link>
                  <Link to="/login" className={styles.ghost}>
                    Se connecter
                  </Link>
                </>
              )}
            </div>
          </div>

          <div className={styles.mock} aria-hidden="true">
            <div className={styles.mockHeader}>
              <Hash size={16} aria-hidden={true} />
              <span>général</span>
            </div>
            <ul className={styles.mockList}>
              {MOCK_MESSAGES.map((m) => (
                <li key={m.author} className={styles.mockMessage}>
                  <span className={styles.mockAvatar} style={{ background: m.color }}>
                    {m.author.charAt(0)}
                  </span>
                  <div>
                    <div className={styles.mockMeta}>
                      <strong style={{ color: m.color }}>{m.author}</strong>
                      <span>{m.time}</span>
                    </div>
                    <p>{m.text}</p>
                  </div>
                </li>
              ))}
            </ul>
            <div className={styles.mockComposer}>Envoyer un message dans #général</div>
          </div>
        </section>

        <section className={styles.features}>
          {FEATURES.map(({ icon: Icon, title, text }) => (
            <article key={title} className={styles.feature}>
              <span className={styles.featureIcon}>
                <Icon size={22} aria-hidden={true} />
              </span>
              <h2>{title}</h2>
              <p>{text}</p>
            </article>
          ))}
        </section>

        <section className={styles.downloads}>
          {DOWNLOADS.map((group) => (
            <article key={group.title} className={styles.download}>
              <h2>
                <Monitor size={20} aria-hidden={true} /> {group.title}
              </h2>
              <span className={styles.version}>v{DOWNLOAD_VERSION}</span>
              <div className={styles.downloadButtons}>
                {group.files.map((f) => (
                  <a key={f.file} href={downloadUrl(f.file)} className={styles.ghost} target="_blank" rel="noopener noreferrer" download>
                    <Download size={16} aria-hidden={true} /> {f.label}
                  </a>
                ))}
              </div>
            </article>
          ))}
        </section>
      </main>

      <footer className={styles.footer}>
        <Link to="/login">Connexion</Link>
        <Link to="/register">Inscription</Link>
        <a href={legalPageUrl()} target="_blank" rel="noopener noreferrer">
          Mentions légales
        </a>
      </footer>
    </div>
  );
}
