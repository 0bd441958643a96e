import { Component, useEffect, type ErrorInfo, type ReactNode } from 'react';
import { useLocation, useNavigate, useRouteError } from 'react-router';
import { forgetFailedLoads } from '@/foundation/ui/lazyScreen';
import styles from './ErrorBoundary.module.css';

/** The full-window screen shown when a screen failed to draw. */
export function ErrorScreen({ onRetry }: { onRetry(): void }) {
  return (
    <main className={styles.screen}>
      <div role="alert" className={styles.message}>
        <div className={styles.icon} aria-hidden="true">
          ⚠️
        </div>
        <h1>Quelque chose a planté</h1>
        <p>Une erreur inattendue s'est produite. Vous pouvez essayer de réessayer ou recharger la page.</p>
      </div>
      <div className={styles.buttons}>
        <button type="button" onClick={onRetry}>
          Réessayer
        </button>
        <button type="button" onClick={() => window.location.reload()}>
          Recharger la page
        </button>
      </div>
    </main>
  );
}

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
    forgetFailedLoads();
    this.setState({ failedKey: this.props.resetKey });
  }

  override render() {
    if (this.state.error === null) return this.props.children;
    return <ErrorScreen onRetry={() => this.setState({ error: null, failedKey: null })} />;
  }
}

/**
 * The router's own boundary, for failures outside the screens' boundary (the root itself). Without
 * it the router would show its English developer page.
 */
export function RouteErrorScreen() {
  const error = useRouteError();
  const location = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    console.error('[ErrorBoundary]', error);
  }, [error]);
  // Going to the same place again is a navigation, which clears the router's error.
  return <ErrorScreen onRetry={() => void navigate(location, { replace: true })} />;
}
