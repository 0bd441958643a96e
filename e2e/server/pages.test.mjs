// What the server adds to the client's pages, in a real browser: the content policy lets every
// screen work (the gateway included) without a single violation, and the home page's downloads
// are saved under their names or, when missing, answered with a French page that leads home.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { expect } from '../auth/expect.mjs';
import { registerInPage, api } from '../lib/accounts.mjs';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { skipIntroduction } from '../lib/introduction.mjs';
import { ROOT } from '../lib/server.mjs';
import { serverAndBrowser } from '../lib/suite.mjs';

const SHOTS = process.env.LW_SHOTS_DIR ?? path.join(ROOT, 'test-artifacts', 'server-pages');
mkdirSync(SHOTS, { recursive: true });
const WIDE = { width: 1280, height: 800 };

const downloads = mkdtempSync(path.join(tmpdir(), 'lw-downloads-'));
writeFileSync(path.join(downloads, 'lumenwick_3.17.0_amd64.deb'), 'PAQUET DEB');
after(() => rmSync(downloads, { recursive: true, force: true }));

const live = serverAndBrowser({ args: ['--downloads-dir', downloads] });
const url = (p) => `${live.server.url}${p}`;

/** A page whose content-policy violations, reported by the page or by the browser, are collected. */
async function watchedPage(options = {}) {
  const context = await live.browser.newContext({ viewport: WIDE, locale: 'fr-FR', ...options });
  const violations = [];
  await context.exposeFunction('lwPolicyViolation', (text) => violations.push(text));
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) =>
      window.lwPolicyViolation(`${e.violatedDirective} blocked ${e.blockedURI} (${e.sourceFile}:${e.lineNumber})`),
    );
  });
  const page = await context.newPage();
  await skipIntroduction(page);
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) violations.push(m.text());
  });
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  return { context, page, violations, errors };
}

test('the pages run under the content policy without a violation, the gateway included', async () => {
  const v = await watchedPage();
  try {
    const home = await v.page.goto(url('/'));
    assert.match(home.headers()['content-security-policy'] ?? '', /default-src 'self'/);
    await expect(v.page.getByRole('link', { name: 'Paquet .deb' })).toBeVisible();
    await v.page.goto(url('/login'));
    await expect(v.page.getByText('Content de te revoir !')).toBeVisible();
    await v.page.goto(url('/register'));
    await expect(v.page.getByRole('button', { name: 'Créer un compte' })).toBeVisible();

    const name = `csp${Date.now().toString(36)}`;
    assert.equal((await registerInPage(v.page, name)).status, 201);
    const made = await api(v.page, 'POST', '/servers', { name: 'Politique' });
    assert.equal(made.status, 201);
    const detail = await api(v.page, 'GET', `/servers/${made.body.id}`);
    const channel = detail.body.channels[0];

    // The gateway must connect and deliver under the policy.
    const socketFrame = new Promise((resolve) => {
      v.page.on('websocket', (ws) => {
        if (new URL(ws.url()).pathname === '/ws') ws.on('framereceived', () => resolve(ws.url()));
      });
    });
    await v.page.goto(url(`/servers/${made.body.id}/channels/${channel.id}`));
    assert.match(await socketFrame, /^ws:\/\/127\.0\.0\.1:\d+\/ws\?ticket=/);
    await v.page.getByText(channel.name, { exact: true }).first().hover();
    await v.page.getByRole('button', { name: `Paramètres du canal ${channel.name}` }).click();
    await expect(v.page.getByRole('dialog')).toBeVisible();
    await v.page.keyboard.press('Escape');
    await expect(v.page.getByRole('dialog')).toBeHidden();

    assert.deepEqual(v.violations, []);
    assert.deepEqual(v.errors, []);
  } finally {
    await v.context.close();
  }
});

test('a download present is saved under its own name; a missing one gets a French page that leads home', async () => {
  const v = await watchedPage({ acceptDownloads: true });
  try {
    await v.page.goto(url('/'));
    const [download] = await Promise.all([v.page.waitForEvent('download'), v.page.getByRole('link', { name: 'Paquet .deb' }).click()]);
    assert.equal(download.suggestedFilename(), 'lumenwick_3.17.0_amd64.deb');
    assert.equal(readFileSync(await download.path(), 'utf8'), 'PAQUET DEB');

    const href = await v.page.getByRole('link', { name: 'AppImage' }).getAttribute('href');
    const missing = await v.page.goto(new URL(href, live.server.url).href);
    assert.equal(missing.status(), 404);
    await expect(v.page.getByRole('heading', { level: 1, name: 'Fichier introuvable' })).toBeVisible();
    assert.equal(await v.page.evaluate(() => document.documentElement.lang), 'fr');
    await v.page.screenshot({ path: path.join(SHOTS, 'download-missing.png'), fullPage: true });
    await expectNoSeriousA11y(v.page, 'the missing download page');
    await v.page.getByRole('link', { name: "Retour à l'accueil" }).click();
    await v.page.waitForURL(url('/'));
    await expect(v.page.getByRole('link', { name: 'Paquet .deb' })).toBeVisible();
    assert.deepEqual(v.violations, []);
  } finally {
    await v.context.close();
  }
});
