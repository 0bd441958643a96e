import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { routes } from './routes';
import { ClientProvider, type Client } from './client';
import { createTestClient } from './testing';

// A screen that throws while drawing, and a root that can be made to throw.
vi.mock('@/foundation/auth/LoginPage', () => ({
  default: () => {
    throw new Error('screen broke');
  },
}));
const rootFailure = vi.hoisted(() => ({ on: false }));
vi.mock('./runtime/useSignedInRuntime', () => ({
  useSignedInRuntime: () => {
    if (rootFailure.on) throw new Error('root broke');
  },
}));

let client: Client;

async function renderAt(path: string) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  await act(async () => {
    render(
      <ClientProvider client={client}>
        <RouterProvider router={router} />
      </ClientProvider>,
    );
  });
  return router;
}

beforeEach(() => {
  // Signed out, with the sign-in check already done: no request leaves the test.
  client = createTestClient();
  client.stores.auth.setState({ user: null, loading: false, fetchMe: async () => {} });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  rootFailure.on = false;
});

describe('the route table', () => {
  it('draws an unknown path as an empty page that still carries the global overlays', async () => {
    await renderAt('/nulle/part');
    expect(document.body.textContent).not.toMatch(/Unexpected Application Error|404/);
    expect(screen.queryByRole('heading')).toBeNull();
    let answer: Promise<boolean> | undefined;
    await act(async () => {
      answer = confirmDialog({ message: 'Toujours là ?', title: 'Superposition' });
    });
    expect(screen.getByRole('alertdialog').textContent).toContain('Toujours là ?');
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    await expect(answer).resolves.toBe(false);
  });

  it('shows the French error screen for a screen that throws, and leaves it on the next navigation', async () => {
    const router = await renderAt('/login');
    expect(await screen.findByRole('heading', { name: 'Quelque chose a planté' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Recharger la page' })).toBeTruthy();
    expect(document.body.textContent).not.toContain('Unexpected Application Error');
    expect(console.error).toHaveBeenCalledWith('[ErrorBoundary]', expect.any(Error), expect.anything());
    await act(async () => {
      await router.navigate('/legal');
    });
    expect(await screen.findByRole('heading', { name: 'Mentions légales & confidentialité' })).toBeTruthy();
    expect(screen.queryByText('Quelque chose a planté')).toBeNull();
  });

  it('shows the same screen, not the router’s English page, when the root itself fails', async () => {
    rootFailure.on = true;
    const router = await renderAt('/legal');
    expect(screen.getByRole('heading', { name: 'Quelque chose a planté' })).toBeTruthy();
    expect(document.body.textContent).not.toContain('Unexpected Application Error');
    rootFailure.on = false;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    });
    expect(await screen.findByRole('heading', { name: 'Mentions légales & confidentialité' })).toBeTruthy();
    expect(router.state.location.pathname).toBe('/legal');
  });
});
