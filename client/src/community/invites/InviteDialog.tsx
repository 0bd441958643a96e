import { useState } from 'react';
import { IS_DESKTOP } from '@/foundation/desktop';
import { SERVER_URL } from '@/foundation/serviceOrigin';
import { copyText } from '@/foundation/ui/copyText';
import { SelectField, type Options } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { useCreateInvite } from './mutations';
import styles from './InviteDialog.module.css';

const LIFETIMES: Options<number> = [
  [1800, '30 minutes'],
  [3600, '1 heure'],
  [86400, '1 jour'],
  [604800, '7 jours'],
  [0, 'Jamais'],
];

const USES: Options<number> = [
  [0, 'Illimité'],
  [1, '1 utilisation'],
  [5, '5 utilisations'],
  [10, '10 utilisations'],
  [25, '25 utilisations'],
  [100, '100 utilisations'],
];

/** The page's own address for an invitation, so it opens this client. */
export function inviteLink(origin: string, code: string): string {
  return `${origin}/invite/${code}`;
}

export function InviteDialog({ serverId, serverName, onClose }: { serverId: string; serverName: string; onClose(): void }) {
  const [maxAge, setMaxAge] = useState(604800);
  const [maxUses, setMaxUses] = useState(0);
  const [code, setCode] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const create = useCreateInvite(serverId);
  // The desktop page's own origin opens only inside this program; the server's opens anywhere.
  const link = code ? inviteLink(IS_DESKTOP ? SERVER_URL : window.location.origin, code) : '';

  const generate = () =>
    create.mutate(
      { maxAge, maxUses },
      {
        onSuccess: (fresh) => {
          setCode(fresh);
          setCopied(false);
        },
      },
    );

  const copy = async () => {
    if (await copyText(link, 'Lien copié', 'Impossible de copier le lien')) setCopied(true);
  };

  return (
    <Modal title="Inviter des personnes" subtitle={serverName} onClose={onClose}>
      <SelectField label="Expire après" value={maxAge} options={LIFETIMES} onChange={setMaxAge} />
      <SelectField label="Nombre d'utilisations" value={maxUses} options={USES} onChange={setMaxUses} />
      <div className={ui.actions}>
        <button type="button" className={ui.primary} disabled={create.isPending} onClick={generate}>
          {code ? 'Générer un nouveau lien' : 'Générer un lien'}
        </button>
      </div>
      {code ? (
        <div className={styles.inviteRow}>
          <input className={ui.input} readOnly value={link} aria-label="Lien d'invitation" onFocus={(e) => e.target.select()} />
          <button type="button" className={ui.primary} onClick={() => void copy()}>
            {copied ? 'Copié' : 'Copier'}
          </button>
        </div>
      ) : null}
    </Modal>
  );
}

export default InviteDialog;
