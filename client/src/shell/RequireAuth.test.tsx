import { act, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '../foundation/authStore';
import { RequireAuth } from './RequireAuth';

const initial = useAuthStore.getState();

async function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      { path: '/login', element: <h1>sign-in page</h1> },
      { element: <RequireAuth />, children: [{ path: '/friends', element: <h1>friends page</h1> }] },
    ],
    { initialEntries: [path] },
  );
  await act(async () => {
    render(<RouterProvider router={router} />);
  });
  return router;
}

afterEach(() => useAuthStore.setState(initial, true));

describe('RequireAuth', () => {
  it('waits with a spinner while the sign-in check runs', async () => {
    useAuthStore.setState({ loading: true, user: null });
    const router = await renderAt('/friends');
    expect(screen.getByRole('status')).toBeTruthy();
    expect(router.state.location.pathname).toBe('/friends');
  });

  it('shows the route to a signed-in user', async () => {
    useAuthStore.setState({ loading: false, user: { id: '1', username: 'alice' } });
    await renderAt('/friends');
    expect(screen.getByRole('heading').textContent).toBe('friends page');
  });

  it('replaces the location with /login for a visitor', async () => {
    useAuthStore.setState({ loading: false, user: null });
    const router = await renderAt('/friends');
    expect(screen.getByRole('heading').textContent).toBe('sign-in page');
    expect(router.state.location.pathname).toBe('/login');
    expect(router.state.historyAction).toBe('REPLACE');
  });
});
