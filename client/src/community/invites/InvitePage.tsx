import { useEffect, useRef, useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate, useParams } from 'react-router';
import { toast } from 'sonner';
import { ApiClient, errorText } from '../../foundation/api';
import { useAuthStore } from '../../foundation/authStore';
import { qk } from '../../foundation/events/queryKeys';
import { Spinner } from '../../foundation/Spinner';
import styles from './InvitePage.module.css';

interface InvitePreview {
  server?: { name?: string; icon?: string | null; member_count?: number };
}

/** "/invite/:code": reachable signed in or not. */
export default function InvitePage() {
  const { code = '' } = useParams();
  const user = useAuthStore((s) => s.user);
  const authLoading = useAuthStore((s) => s.loading);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const [joining, setJoining] = useState(false);
  const preview = useQuery({
    queryKey: ['invite', code],
    queryFn: () => ApiClient.get<InvitePreview>(`/invites/${encodeURIComponent(code)}`).then((r) => r.data),
    retry: false,
  });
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
  const name = server.name ?? '';

  async function accept() {
    setJoining(true);
    try {
      const { data } = await ApiClient.post<{ id: string; name?: string }>(`/servers/join/${encodeURIComponent(code)}`);
      await queryClient.invalidateQueries({ queryKey: qk.servers() });
      toast.success(`Bienvenue sur ${data.name ?? name} !`);
      navigate(`/servers/${data.id}`);
    } catch (err) {
      toast.error(errorText(err, 'Erreur'));
      setJoining(false);
    }
  }

  return (
    <main className={styles.page}>
      <div className={styles.card}>
        <div className={styles.icon}>{server.icon ? <img src={server.icon} alt="" /> : <span>{Array.from(name)[0]?.toUpperCase()}</span>}</div>
        <p className={styles.lead}>Tu as été invité(e) à rejoindre</p>
        <h1>{name}</h1>
        <p className={styles.members}>{server.member_count ?? 0} membre(s)</p>
        {user ? (
          <button
            type="button"
            className={styles.primary}
            disabled={joining}
            aria-label={`Accepter l'invitation et rejoindre ${name}`}
            onClick={() => void accept()}
          >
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
