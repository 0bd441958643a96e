// Registers an account from inside a page of the server's own origin, so the page holds the
// session cookies as a person's browser would. Returns the answer's status and user.
export async function registerInPage(page, name) {
  return page.evaluate(async (n) => {
    const r = await fetch('/api/auth/register', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: n, email: `${n}@example.org`, password: 'correct horse battery' }),
    });
    return { status: r.status, user: (await r.json()).user };
  }, name);
}

/** Calls the REST interface from a page of the server's own origin, with the page's cookies. */
export async function api(page, method, apiPath, body) {
  return page.evaluate(
    async ([m, p, b]) => {
      const r = await fetch(`/api${p}`, { method: m, headers: { 'Content-Type': 'application/json' }, body: b ? JSON.stringify(b) : undefined });
      return { status: r.status, body: await r.json().catch(() => null) };
    },
    [method, apiPath, body],
  );
}
