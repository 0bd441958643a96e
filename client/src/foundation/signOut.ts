// Stores that live beside the session (gateway, messages, presence, unread counts) register
// how to forget it; sign-out runs them without knowing them.
type Step = () => void;

const steps = new Set<Step>();

export function onSignOut(step: Step): () => void {
  steps.add(step);
  return () => {
    steps.delete(step);
  };
}

export function runSignOutSteps(): void {
  for (const step of steps) {
    try {
      step();
    } catch (err) {
      console.error('[auth] sign-out step failed', err);
    }
  }
}
