import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gatewayStore } from '../../foundation/gateway';
import { ConnectionLostBanner, ReconnectingBanner, resetConnectionHistory } from './ConnectionBanners';

function setOnline(online: boolean) {
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
  window.dispatchEvent(new Event(online ? 'online' : 'offline'));
}

describe('connection banners', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    setOnline(true);
    gatewayStore.setState({ connected: false });
    resetConnectionHistory();
  });
  afterEach(() => vi.useRealTimers());

  it('the reconnecting banner waits 3 s of uninterrupted trouble, as a polite status', () => {
    render(<ReconnectingBanner />);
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
    render(<ReconnectingBanner />);
    act(() => setOnline(false));
    act(() => vi.advanceTimersByTime(3000));
    expect(screen.getByRole('status').textContent).toBe('Hors ligne — vérifiez votre connexion');
  });

  it('the lost-connection bar needs a first connection and a signed-in user', () => {
    const { rerender } = render(<ConnectionLostBanner signedIn />);
    expect(screen.queryByText('Connexion perdue — reconnexion en cours…')).toBeNull();
    act(() => gatewayStore.setState({ connected: true }));
    act(() => gatewayStore.setState({ connected: false }));
    expect(screen.getByText('Connexion perdue — reconnexion en cours…')).toBeTruthy();
    rerender(<ConnectionLostBanner signedIn={false} />);
    expect(screen.queryByText('Connexion perdue — reconnexion en cours…')).toBeNull();
  });
});
