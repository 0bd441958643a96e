import { act, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { createTestStores } from '@/foundation/testing/stores';
import { FoundationStoresProvider } from '@/foundation/stores';
import { RequireAuth } from './RequireAuth';

let stores = createTestStores();

async function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      { path: '/login', element: <h1>sign-in page</h1> },
      { element: <RequireAuth />, children: [{ path: '/friends', element: <h1>friends page</h1> }] },
    ],
    { initialEntries: [path] },
  );
  await act(async () => {
    render(
      <FoundationStoresProvider value={stores}>
        <RouterProvider router={router} />
      </FoundationStoresProvider>,
    );
  });
  return router;
}

afterEach(() => {
  stores = createTestStores();
});

describe('RequireAuth', () => {
  it('waits with a spinner while the sign-in check runs', async () => {
    stores.auth.setState({ loading: true, user: null });
    const router = await renderAt('/friends');
    expect(screen.getByRole('status')).toBeTruthy();
    expect(router.state.location.pathname).toBe('/friends');
  });

  it('shows the route to a signed-in user', async () => {
    stores.auth.setState({ loading: false, user: { id: '1', username: 'alice' } });
    await renderAt('/friends');
    expect(screen.getByRole('heading').textContent).toBe('friends page');
  });

  it('replaces the location with /login for a visitor', async () => {
    stores.auth.setState({ loading: false, user: null });
    const router = await renderAt('/friends');
    expect(screen.getByRole('heading').textContent).toBe('sign-in page');
    expect(router.state.location.pathname).toBe('/login');
    expect(router.state.historyAction).toBe('REPLACE');
  });
});
