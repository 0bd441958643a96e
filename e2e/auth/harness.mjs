// Shared set-up of the sign-in suites: a real server, the real client, real Chromium, in both modes.
import { randomBytes } from 'node:crypto';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { launchBrowser } from '../lib/browser.mjs';
import { expect } from './expect.mjs';
import { skipIntroduction } from '../lib/introduction.mjs';
import { CLIENT_DIST, startServer } from '../lib/server.mjs';
import { VERSION } from '../lib/version.mjs';

export const MODES = ['browser', 'desktop'];

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

/** Serves client/dist the way the host does: files by path, the entry document for every route. */
export async function startStaticClient() {
  if (!existsSync(path.join(CLIENT_DIST, 'index.html'))) throw new Error('client/dist is missing: run `npm run build` in client/');
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://x');
    let file = path.normalize(path.join(CLIENT_DIST, decodeURIComponent(url.pathname)));
    if (!file.startsWith(CLIENT_DIST)) {
      res.writeHead(400).end();
      return;
    }
    if (!existsSync(file) || statSync(file).isDirectory()) {
      if (path.extname(url.pathname) !== '') {
        res.writeHead(404).end();
        return;
      }
      file = path.join(CLIENT_DIST, 'index.html');
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/**
 * One mode's world: the server, where the page is loaded from, and a browser.
 * Desktop mode loads the client from its own origin with the host bridge injected.
 */
export async function openWorld(mode, { serverArgs = [] } = {}) {
  const browser = await launchBrowser();
  let client = null;
  let server;
  if (mode === 'desktop') {
    client = await startStaticClient();
    server = await startServer({ args: ['--allow-origin', client.url, ...serverArgs] });
  } else {
    server = await startServer({ args: serverArgs });
  }
  const pageOrigin = client ? client.url : server.url;
  const contexts = [];

  async function newPage({ viewport = { width: 1280, height: 800 } } = {}) {
    // These suites fake network failures with page.route, which the offline cache worker's own
    // fetches would bypass; its behaviour has a suite of its own.
    const context = await browser.newContext({ viewport, locale: 'fr-FR', serviceWorkers: 'block' });
    contexts.push(context);
    if (mode === 'desktop') {
      await context.addInitScript(
        ({ serviceOrigin, version }) => {
          window.__LUMENWICK_HOST__ = Object.freeze({ serviceOrigin, version, platform: 'linux', openExternal() {} });
        },
        { serviceOrigin: server.url, version: VERSION },
      );
    }
    const page = await context.newPage();
    await skipIntroduction(page);
    const consoleErrors = [];
    page.on('pageerror', (err) => consoleErrors.push(String(err)));
    return { context, page, consoleErrors };
  }

  async function close() {
    for (const c of contexts) await c.close().catch(() => {});
    await browser.close().catch(() => {});
    await server.stop();
    await client?.close();
  }

  return { mode, server, pageOrigin, newPage, close, url: (p) => `${pageOrigin}${p}` };
}

export function freshAccount() {
  const tag = `${Date.now().toString(36)}${randomBytes(3).toString('hex')}`;
  return { username: `u${tag}`, email: `u${tag}@exemple.fr`, password: `Bougie-${tag}-42!` };
}

export { currentStep, totpAt } from '../lib/totp.mjs';

/** Calls the REST interface from inside the page with the page's own credentials, as the client would. */
export async function apiFromPage(page, method, apiPath, body) {
  return page.evaluate(
    async ({ method, apiPath, body }) => {
      const host = window.__LUMENWICK_HOST__;
      const base = host ? `${host.serviceOrigin}/api` : '/api';
      const headers = { 'Content-Type': 'application/json' };
      const token = host ? localStorage.getItem('access_token') : null;
      if (token) headers.Authorization = `Bearer ${token}`;
      const res = await fetch(`${base}${apiPath}`, { method, headers, credentials: 'include', body: body === undefined ? undefined : JSON.stringify(body) });
      let data = null;
      try {
        data = await res.json();
      } catch {
        data = null;
      }
      return { status: res.status, data };
    },
    { method, apiPath, body },
  );
}

export async function register(page, world, account) {
  await page.goto(world.url('/register'));
  await page.getByLabel("Nom d'utilisateur").fill(account.username);
  await page.getByLabel('Email', { exact: true }).fill(account.email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(account.password);
  await page.getByLabel('Confirmer le mot de passe').fill(account.password);
  await page.getByRole('button', { name: 'Créer un compte' }).click();
}

/**
 * Registers through the screen, which goes on to the code screen of the new address; the new
 * member then enters the program without the code, as the account works before it is proven.
 */
export async function registerAndEnter(page, world, account) {
  await register(page, world, account);
  await page.waitForURL(world.url('/verify-email'));
  await expect(page.getByText(account.email, { exact: true })).toBeVisible();
  await page.getByRole('link', { name: 'Vérifier plus tard' }).click();
  await page.waitForURL(world.url('/friends'));
}

export async function fillSignIn(page, account, password = account.password) {
  await page.getByLabel('Email', { exact: true }).fill(account.email);
  await page.getByLabel('Mot de passe', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Se connecter' }).click();
}

/** Every path the tab showed, client-side route changes included. */
export function trackNavigations(page) {
  const seen = [];
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) seen.push(new URL(frame.url()).pathname);
  });
  return seen;
}

/** Signs out the way a person does: the settings screen, then "Déconnexion". */
export async function signOut(page) {
  await page.getByRole('button', { name: 'Paramètres (Ctrl+,)' }).click();
  await page.getByRole('button', { name: 'Déconnexion' }).click();
}
