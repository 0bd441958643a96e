// The offline cache worker in real Chromium against the real server: hashed files and icons
// come from the cache once fetched, even with the server gone; the rest always needs the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser } from '../lib/suite.mjs';

const live = serverAndBrowser();

test('hashed files are served from the cache and the entry document from the network', { timeout: 120_000 }, async () => {
  const context = await live.browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(`${live.server.url}/login`);
    // Registered after the load event; it takes control of the page once active.
    await page.waitForFunction(() => navigator.serviceWorker?.controller != null, null, { timeout: 30_000 });
    const assets = await page.evaluate(() => [...document.querySelectorAll('script[src], link[rel="stylesheet"]')].map((e) => e.src || e.href));
    const script = assets.find((u) => new URL(u).pathname.startsWith('/assets/'));
    assert.ok(script, `a hashed script in ${assets.join(', ')}`);
    const probe = (urls) =>
      page.evaluate(async (list) => {
        const out = {};
        for (const u of list) {
          try {
            const r = await fetch(u, { cache: 'no-store' });
            out[u] = r.status;
          } catch {
            out[u] = 'failed';
          }
        }
        return out;
      }, urls);
    const missing = `${live.server.url}/assets/absent-0000.js`;
    // Fetched once through the worker (the page load may have gone before it took control).
    const first = await probe([script, `${live.server.url}/icon.svg`, missing]);
    assert.equal(first[script], 200);
    assert.equal(first[missing], 404);
    const cached = await page.evaluate(async () => (await (await caches.open('lw-assets-v1')).keys()).map((r) => new URL(r.url).pathname));
    assert.ok(cached.includes(new URL(script).pathname), `cached: ${cached}`);
    assert.ok(cached.includes('/icon.svg'));
    assert.ok(!cached.some((p) => p.includes('absent')), 'a 404 is not kept');

    await live.server.stop();
    const offline = await probe([script, `${live.server.url}/icon.svg`, `${live.server.url}/version.json`, `${live.server.url}/index.html`, missing]);
    assert.equal(offline[script], 200, 'hashed script from the cache');
    assert.equal(offline[`${live.server.url}/icon.svg`], 200);
    assert.equal(offline[`${live.server.url}/version.json`], 'failed', 'version check always asks the network');
    assert.equal(offline[`${live.server.url}/index.html`], 'failed', 'entry document always from the network');
    assert.equal(offline[missing], 'failed', 'a failed asset is tried on the network again');
    const posted = await page.evaluate(async () => {
      try {
        await fetch('/api/auth/login', { method: 'POST', body: '{}' });
        return 'answered';
      } catch {
        return 'failed';
      }
    });
    assert.equal(posted, 'failed', 'a POST is never answered by the worker');
  } finally {
    await context.close();
  }
});
