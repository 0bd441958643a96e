import { useRef, useState } from 'react';
import { KEYS, readOnboardingDone, writeQuietly } from '@/foundation/prefs/localPrefs';
import ui from '@/foundation/ui/ui.module.css';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import styles from './root.module.css';

const STEPS = [
  { emoji: '💬', title: 'Bienvenue sur Lumenwick', text: 'Votre messagerie self-hosted. Créez des serveurs, invitez vos amis, et discutez en temps réel.' },
  { emoji: '🌐', title: 'Découvrez les serveurs', text: 'Rejoignez ou créez des serveurs thématiques avec des canaux textuels et vocaux.' },
  { emoji: '🔔', title: 'Notifications & sons', text: 'Personnalisez vos notifications dans Paramètres > Notifications pour ne rien manquer.' },
  { emoji: '🚀', title: "C'est parti !", text: 'Tout est prêt. Explorez Lumenwick et rejoignez la conversation !' },
];

/** The first-run introduction, shown to a signed-in user until it is ended once. */
export function Introduction() {
  const [open, setOpen] = useState(() => !readOnboardingDone());
  if (!open) return null;
  return (
    <IntroductionDialog
      onEnd={() => {
        writeQuietly(KEYS.onboardingDone, 'true');
        setOpen(false);
      }}
    />
  );
}

function IntroductionDialog({ onEnd }: { onEnd(): void }) {
  const [step, setStep] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const next = useRef<HTMLButtonElement>(null);
  // Escape is "Passer"; Tab stays inside while it is open.
  useFocusTrap(box, { onEscape: onEnd, initialFocus: () => next.current });
  const current = STEPS[step]!;
  const last = step === STEPS.length - 1;
  return (
    <div className={ui.backdrop}>
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby="lw-intro-title"
        aria-describedby="lw-intro-text"
        tabIndex={-1}
        className={`${ui.modal} ${styles.intro}`}
      >
        <p className={styles.step}>Étape {step + 1} sur 4</p>
        <div className={styles.emoji} aria-hidden="true">
          {current.emoji}
        </div>
        <h2 id="lw-intro-title">{current.title}</h2>
        <p id="lw-intro-text">{current.text}</p>
        <div className={ui.actions}>
          <button type="button" className={ui.secondary} onClick={onEnd}>
            Passer
          </button>
          <button ref={next} type="button" className={ui.primary} onClick={() => (last ? onEnd() : setStep(step + 1))}>
            {last ? 'Commencer' : 'Suivant'}
          </button>
        </div>
      </div>
    </div>
  );
}
