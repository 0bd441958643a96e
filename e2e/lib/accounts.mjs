import assert from 'node:assert/strict';
import { skipIntroduction } from './introduction.mjs';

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

/**
 * A person registered and signed in through the page's own origin (cookies, as a person's browser
 * holds them), in a browser context of their own, the introduction closed whenever it shows.
 * `onPage` runs before the first navigation (to record what the page receives).
 */
export async function signedInPerson(live, name, { viewport = { width: 1280, height: 800 }, clipboard = false, onPage } = {}) {
  const context = await live.browser.newContext({ viewport });
  if (clipboard) await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: live.server.url });
  const page = await context.newPage();
  await skipIntroduction(page);
  page.on('pageerror', (err) => console.error(`[${name}] page error:`, err));
  onPage?.(page);
  await page.goto(`${live.server.url}/login`);
  const { status, user } = await registerInPage(page, name);
  assert.equal(status, 201, `registering ${name}`);
  return { name, user, context, page };
}

/** A server made by `owner` with `others` joined through an invite, and its first text channel. */
export async function community(owner, name, others = []) {
  const made = await api(owner.page, 'POST', '/servers', { name });
  assert.equal(made.status, 201, `creating ${name}`);
  const serverId = String(made.body.id);
  const detail = await api(owner.page, 'GET', `/servers/${serverId}`);
  const general = String(detail.body.channels.find((c) => c.type === 'text').id);
  for (const other of others) {
    const invite = await api(owner.page, 'POST', `/servers/${serverId}/invites`, {});
    assert.equal((await api(other.page, 'POST', `/servers/join/${invite.body.code}`)).status, 200, `${other.name} joining ${name}`);
  }
  return { serverId, general };
}
