import { useEffect, useRef } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate, useParams } from 'react-router';
import { toast } from 'sonner';
import { useAuthStore } from '@/foundation/stores';
import { Spinner } from '@/foundation/ui/Spinner';
import { useJoinByInvite } from './mutations';
import { inviteQuery } from './queries';
import styles from './InvitePage.module.css';

/** "/invite/:code": reachable signed in or not. */
export default function InvitePage() {
  const { code = '' } = useParams();
  const user = useAuthStore((s) => s.user);
  const authLoading = useAuthStore((s) => s.loading);
  const navigate = useNavigate();
  const preview = useQuery(inviteQuery(code));
  const join = useJoinByInvite(code);
  const warned = useRef(false);
  useEffect(() => {
    if (preview.isError && !warned.current) {
      warned.current = true;
      toast.error('Invitation invalide ou expirée');
    }
  }, [preview.isError]);

  if (authLoading || preview.isLoading) return <Spinner fullWindow label="Chargement de l'invitation" />;

  if (preview.isError || !preview.data?.server) {
    return (
      <main className={styles.page}>
        <div className={styles.card}>
          <h1>Invitation invalide</h1>
          <p>Ce lien a expiré ou n&apos;existe pas.</p>
          <button type="button" className={styles.primary} onClick={() => navigate('/')}>
            Retour à l&apos;accueil
          </button>
        </div>
      </main>
    );
  }

  const server = preview.data.server;
  const name = server.name;
  // Still "joining" after success, while the server opens.
  const joining = join.isPending || join.isSuccess;
  const accept = () => join.mutate(name, { onSuccess: (joined) => navigate(`/servers/${joined.id}`) });

  return (
    <main className={styles.page}>
      <div className={styles.card}>
        <div className={styles.icon}>{server.icon ? <img src={server.icon} alt="" /> : <span>{Array.from(name)[0]?.toUpperCase()}</span>}</div>
        <p className={styles.lead}>Tu as été invité(e) à rejoindre</p>
        <h1>{name}</h1>
        <p className={styles.members}>{server.member_count} membre(s)</p>
        {user ? (
          <button type="button" className={styles.primary} disabled={joining} aria-label={`Accepter l'invitation et rejoindre ${name}`} onClick={accept}>
            {joining ? 'Connexion...' : "Accepter l'invitation"}
          </button>
        ) : (
          <>
            <p>Connecte-toi pour rejoindre ce serveur.</p>
            <button type="button" className={styles.primary} onClick={() => navigate(`/login?redirect=/invite/${encodeURIComponent(code)}`)}>
              Se connecter
            </button>
          </>
        )}
      </div>
    </main>
  );
}
