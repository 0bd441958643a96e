import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReactNode } from 'react';
import { resetConnectionHistory } from '@/foundation/gateway';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { ConnectionLostBanner, ReconnectingBanner } from './ConnectionBanners';

const stores = createTestStores();
const gatewayStore = stores.gateway;
const wrapper = ({ children }: { children: ReactNode }) => <FoundationStoresProvider value={stores}>{children}</FoundationStoresProvider>;

function setOnline(online: boolean) {
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
  window.dispatchEvent(new Event(online ? 'online' : 'offline'));
}

describe('connection banners', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    setOnline(true);
    gatewayStore.setState({ connected: false });
    resetConnectionHistory(gatewayStore);
  });
  afterEach(() => vi.useRealTimers());

  it('the reconnecting banner waits 3 s of uninterrupted trouble, as a polite status', () => {
    render(<ReconnectingBanner />, { wrapper });
    act(() => vi.advanceTimersByTime(2000));
    act(() => gatewayStore.setState({ connected: true }));
    act(() => gatewayStore.setState({ connected: false }));
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByRole('status')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('status').textContent).toBe('Reconnexion à Lumenwick...');
    expect(screen.getByRole('status').getAttribute('aria-live')).toBe('polite');
    act(() => gatewayStore.setState({ connected: true }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('offline shows the red variant even while the socket is still up', () => {
    gatewayStore.setState({ connected: true });
    render(<ReconnectingBanner />, { wrapper });
    act(() => setOnline(false));
    act(() => vi.advanceTimersByTime(3000));
    expect(screen.getByRole('status').textContent).toBe('Hors ligne — vérifiez votre connexion');
  });

  it('the lost-connection bar needs a first connection and a signed-in user', () => {
    const { rerender } = render(<ConnectionLostBanner signedIn />, { wrapper });
    expect(screen.queryByText('Connexion perdue — reconnexion en cours…')).toBeNull();
    act(() => gatewayStore.setState({ connected: true }));
    act(() => gatewayStore.setState({ connected: false }));
    expect(screen.getByText('Connexion perdue — reconnexion en cours…')).toBeTruthy();
    rerender(<ConnectionLostBanner signedIn={false} />);
    expect(screen.queryByText('Connexion perdue — reconnexion en cours…')).toBeNull();
  });
});
