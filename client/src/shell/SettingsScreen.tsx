import { LogOut, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useAuthStore } from '../foundation/authStore';
import { CLIENT_VERSION } from './version';
import styles from './SettingsScreen.module.css';

/** The settings frame: its sections come with the settings work; sign-out lives here already. */
export function SettingsScreen() {
  const navigate = useNavigate();
  const logout = useAuthStore((s) => s.logout);
  return (
    <div className={styles.screen}>
      <nav className={styles.list} aria-label="Paramètres">
        <h1>Paramètres</h1>
        <div className={styles.sep} />
        <button
          type="button"
          className={styles.signOut}
          onClick={async () => {
            await logout();
            navigate('/login');
          }}
        >
          <LogOut size={16} aria-hidden="true" /> Déconnexion
        </button>
        <p className={styles.footer}>Lumenwick v{CLIENT_VERSION}</p>
      </nav>
      <main className={styles.body}>
        <button type="button" className={styles.close} aria-label="Fermer les paramètres" onClick={() => navigate(-1)}>
          <X size={18} aria-hidden="true" />
        </button>
      </main>
    </div>
  );
}
