import { Component, type ErrorInfo, type ReactNode } from 'react';
import styles from './ErrorBoundary.module.css';

interface Props {
  /** Changes on every navigation, which clears a shown error. */
  resetKey: string;
  children: ReactNode;
}

interface State {
  error: unknown;
  failedKey: string | null;
}

export class ErrorBoundary extends Component<Props, State> {
  override state: State = { error: null, failedKey: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (state.error !== null && state.failedKey !== null && state.failedKey !== props.resetKey) {
      return { error: null, failedKey: null };
    }
    return null;
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary]', error, info.componentStack);
    this.setState({ failedKey: this.props.resetKey });
  }

  override render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className={styles.screen} role="alert">
        <div className={styles.icon} aria-hidden="true">
          ⚠️
        </div>
        <h1>Quelque chose a planté</h1>
        <p>Une erreur inattendue s'est produite. Vous pouvez essayer de réessayer ou recharger la page.</p>
        <div className={styles.buttons}>
          <button type="button" onClick={() => this.setState({ error: null, failedKey: null })}>
            Réessayer
          </button>
          <button type="button" onClick={() => window.location.reload()}>
            Recharger la page
          </button>
        </div>
      </div>
    );
  }
}
