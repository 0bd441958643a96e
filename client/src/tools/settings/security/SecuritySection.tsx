import { useId, useReducer, type ChangeEvent } from 'react';
import { useQuery } from '@tanstack/react-query';
import { ShieldCheck, ShieldOff } from 'lucide-react';
import { useAuthStore } from '@/foundation/stores';
import { useConfirmTwoFactor, useDisableTwoFactor, useStartTwoFactorSetup } from '../mutations';
import { meQuery } from '../queries';
import { QrCode } from './QrCode';
import { IDLE, codeComplete, twoFactorReducer } from './twoFactor.pure';
import ui from '@/foundation/ui/ui.module.css';
import styles from '../settings.module.css';

export default function SecuritySection() {
  const me = useQuery(meQuery());
  const storedUser = useAuthStore((s) => s.user);
  const enabled = (me.data ?? storedUser)?.totp_enabled === true;
  const [state, dispatch] = useReducer(twoFactorReducer, IDLE);
  const setup = useStartTwoFactorSetup();
  const confirm = useConfirmTwoFactor();
  const disable = useDisableTwoFactor();
  const codeId = useId();
  const typed = (e: ChangeEvent<HTMLInputElement>) => dispatch({ type: 'typed', text: e.target.value });

  function codeField(label: string) {
    if (state.step === 'idle') return null;
    return (
      <div className={ui.field}>
        <label className={styles.step} htmlFor={codeId}>
          {label}
        </label>
        <input
          id={codeId}
          className={`${ui.input} ${styles.code}`}
          value={state.code}
          onChange={typed}
          inputMode="numeric"
          autoComplete="one-time-code"
          placeholder="000000"
          autoFocus
        />
      </div>
    );
  }

  return (
    <section className={styles.card} aria-labelledby={`${codeId}-title`}>
      <div className={styles.cardHead}>
        {enabled ? <ShieldCheck size={22} aria-hidden="true" className={styles.on} /> : <ShieldOff size={22} aria-hidden="true" />}
        <div className={styles.cardText}>
          <h3 id={`${codeId}-title`}>Authentification à deux facteurs</h3>
          <p className={enabled ? styles.on : styles.muted}>{enabled ? 'Activée — votre compte est protégé' : 'Désactivée'}</p>
        </div>
        {state.step === 'idle' && !enabled ? (
          <button
            type="button"
            className={ui.primary}
            disabled={setup.isPending || me.isPending}
            onClick={() => setup.mutate(undefined, { onSuccess: (answer) => dispatch({ type: 'setupStarted', setup: answer }) })}
          >
            Activer
          </button>
        ) : null}
        {state.step === 'idle' && enabled ? (
          <button type="button" className={ui.danger} onClick={() => dispatch({ type: 'disableAsked' })}>
            Désactiver
          </button>
        ) : null}
      </div>

      {state.step === 'setup' ? (
        <form
          className={styles.flow}
          onSubmit={(e) => {
            e.preventDefault();
            if (codeComplete(state)) confirm.mutate(state.code, { onSuccess: () => dispatch({ type: 'done' }) });
          }}
        >
          <p className={styles.step}>1. Scannez ce QR code avec votre app d'authentification</p>
          <QrCode text={state.setup.qr_url} />
          <p className={styles.manual}>
            Ou entrez manuellement : <code data-testid="totp-secret">{state.setup.secret}</code>
          </p>
          {codeField("2. Entrez le code généré par l'app")}
          <button type="submit" className={ui.primary} disabled={!codeComplete(state) || confirm.isPending}>
            {confirm.isPending ? 'Vérification...' : "Confirmer l'activation"}
          </button>
          {state.setup.backup_codes?.length ? (
            <div className={styles.backup}>
              <p>Codes de secours (conservez-les précieusement !) :</p>
              <ul className={styles.backupCodes} data-testid="backup-codes">
                {state.setup.backup_codes.map((code) => (
                  <li key={code}>
                    <code>{code}</code>
                  </li>
                ))}
              </ul>
            </div>
          ) : null}
        </form>
      ) : null}

      {state.step === 'confirm' ? (
        <form
          className={styles.flow}
          onSubmit={(e) => {
            e.preventDefault();
            if (codeComplete(state)) disable.mutate(state.code, { onSuccess: () => dispatch({ type: 'done' }) });
          }}
        >
          {codeField('Entrez votre code 2FA pour désactiver :')}
          <div className={styles.row}>
            <button type="button" className={ui.secondary} onClick={() => dispatch({ type: 'cancelled' })}>
              Annuler
            </button>
            <button type="submit" className={ui.danger} disabled={!codeComplete(state) || disable.isPending}>
              Désactiver
            </button>
          </div>
        </form>
      ) : null}
    </section>
  );
}
