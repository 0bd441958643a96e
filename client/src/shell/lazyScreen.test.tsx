import { act, fireEvent, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';
import { lazy } from '@/foundation/ui/lazyScreen';

function Greeting({ name }: { name: string }) {
  return <h1>Bonjour {name}</h1>;
}

describe('a screen loaded on first use', () => {
  it('after a failed load, "Réessayer" loads it again instead of failing for good', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let online = false;
    const load = vi.fn(async () => {
      if (!online) throw new TypeError('Failed to fetch dynamically imported module');
      return { default: Greeting };
    });
    const Screen = lazy(load);
    await act(async () => {
      render(
        <ErrorBoundary resetKey="k">
          <Suspense fallback={<p>chargement</p>}>
            <Screen name="Léa" />
          </Suspense>
        </ErrorBoundary>,
      );
    });
    expect(await screen.findByRole('heading', { name: 'Quelque chose a planté' })).toBeTruthy();
    const failedLoads = load.mock.calls.length;

    online = true;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    });
    expect(await screen.findByRole('heading', { name: 'Bonjour Léa' })).toBeTruthy();
    expect(load.mock.calls.length).toBe(failedLoads + 1);
  });

  it('does not load again once loaded', async () => {
    const load = vi.fn(async () => ({ default: Greeting }));
    const Screen = lazy(load);
    const { rerender } = render(
      <Suspense fallback={null}>
        <Screen name="A" />
      </Suspense>,
    );
    expect(await screen.findByRole('heading', { name: 'Bonjour A' })).toBeTruthy();
    rerender(
      <Suspense fallback={null}>
        <Screen name="B" />
      </Suspense>,
    );
    expect(await screen.findByRole('heading', { name: 'Bonjour B' })).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
