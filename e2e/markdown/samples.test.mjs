// The renderer in real Chromium: a page of samples, hostile ones included, built with the
// client's own target and served on loopback.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { expectNoSeriousA11y } from '../lib/axe.mjs';
import { launchBrowser } from '../lib/browser.mjs';
import { buildPage } from './build-page.mjs';
import { serveDir } from './serve.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
let out, server, browser, page;
const dialogs = [];
const pageErrors = [];

before(async () => {
  out = await buildPage(path.join(HERE, 'samples'));
  server = await serveDir(out);
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 900, height: 2400 }, locale: 'fr-FR', timezoneId: 'UTC' });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  page = await context.newPage();
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(server.url);
  await page.locator('[data-sample="hostile-media"]').waitFor();
  // Code blocks highlight once their language chunk has loaded.
  await page.locator('[data-sample="code-ts"] .hljs-keyword').first().waitFor();
  await page.locator('[data-sample="preview"] article').waitFor();
});

after(async () => {
  if (page && process.env.LW_SCREENSHOT_DIR) {
    // The page is too tall for one picture (a 100 KiB block): its first screen, then the code blocks.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(process.env.LW_SCREENSHOT_DIR, 'markdown-samples.png') });
    const top = await sample('code-ts').boundingBox();
    const bottom = await sample('code-constructor').boundingBox();
    if (top && bottom) {
      await page.screenshot({
        path: path.join(process.env.LW_SCREENSHOT_DIR, 'markdown-code.png'),
        fullPage: true,
        clip: { x: 0, y: top.y, width: 900, height: bottom.y + bottom.height - top.y },
      });
    }
  }
  await browser?.close();
  await server?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

const sample = (id) => page.locator(`[data-sample="${id}"]`);

test('no hostile sample ran', async () => {
  // Give lazy images and late handlers a moment to fire.
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(dialogs, []);
  assert.deepEqual(pageErrors, []);
  const hostile = sample('hostile');
  assert.equal(await hostile.locator('script, [onerror]').count(), 0);
  assert.equal(await page.locator('img[src="x"]').count(), 0);
  assert.equal(await page.locator('a[href^="javascript:"]').count(), 0);
  assert.match(await hostile.textContent(), /onerror="window.__pwned=1"/);
});

test('styles and blocks become their elements', async () => {
  const s = sample('styles');
  assert.equal(await s.locator('strong em').textContent(), 'gras italique');
  assert.deepEqual(await s.locator('u, s, code').allTextContents(), ['souligné', 'barré', 'code']);
  assert.match(await s.textContent(), /snake_case_name/);
  const b = sample('blocks');
  assert.deepEqual(await b.locator('h1, h2, h3').allTextContents(), ['Titre', 'Sous-titre', 'Section']);
  assert.deepEqual(await b.locator('ol > li').allTextContents(), ['premier', 'second', 'troisième']);
  assert.equal(await b.locator('blockquote img[alt="lumen"]').count(), 1);
});

test('mentions and custom emoji', async () => {
  const m = sample('mentions');
  assert.deepEqual(await m.locator('[data-mention]').allTextContents(), ['@bob', '<@123456>', '@everyone', '@here', '@everyone']);
  assert.deepEqual(await m.locator('img').evaluateAll((els) => els.map((e) => [e.alt, e.title, e.width, e.src])), [
    ['lumen', ':lumen:', 20, `${server.url}/uploads/lumen.png`],
  ]);
  assert.ok(await m.locator('img').evaluate((i) => i.complete && i.naturalWidth === 20));
  assert.match(await m.textContent(), /:inconnu:/);
});

test('a hostile custom emoji map draws no image', async () => {
  const h = sample('hostile-emoji');
  assert.equal(await h.locator('img').count(), 0);
  assert.match(await h.textContent(), /:js: :data: :ailleurs: :relative: :remonte: :api: :__proto__: :constructor: :tostring:/);
  assert.equal(await sample('hostile').locator('img').count(), 0);
});

test('links open outside without referrer', async () => {
  const links = await sample('links')
    .locator('a')
    .evaluateAll((els) => els.map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel]));
  assert.deepEqual(links, [
    ['la doc', 'https://example.org/doc', '_blank', 'noreferrer noopener'],
    ['https://example.org/a_(b)', 'https://example.org/a_(b)', '_blank', 'noreferrer noopener'],
    ['https://example.org/x', 'https://example.org/x', '_blank', 'noreferrer noopener'],
  ]);
});

test('timestamps in French; one out of range stays as written', async () => {
  const t = sample('timestamps');
  assert.deepEqual(await t.locator('time').allTextContents(), ['il y a 3 heures', '12/06/2026', '10:00', '12/06/2026 10:00:00']);
  assert.equal(await t.locator('time').nth(3).getAttribute('title'), 'vendredi 12 juin 2026 à 10:00:00');
  assert.match(await t.textContent(), /hors limites <t:99999999999999999:F>/);
});

test('spoiler is a button until revealed', async () => {
  const button = sample('spoiler').getByRole('button', { name: 'Contenu masqué — cliquer pour révéler' });
  const masked = button.locator('[aria-hidden="true"]');
  assert.equal(await masked.textContent(), 'le majordome');
  assert.equal(await masked.evaluate((e) => getComputedStyle(e).color), 'rgba(0, 0, 0, 0)');
  await button.focus();
  await page.keyboard.press('Enter');
  assert.equal(await sample('spoiler').getByRole('button').count(), 0);
  assert.notEqual(
    await sample('spoiler')
      .getByText('le majordome')
      .evaluate((e) => getComputedStyle(e).color),
    'rgba(0, 0, 0, 0)',
  );
});

test('code blocks: language header, highlighting, copy', async () => {
  const ts = sample('code-ts');
  assert.equal(await ts.locator('[data-lang] span').first().textContent(), 'ts');
  assert.ok((await ts.locator('.hljs-keyword').count()) >= 2);
  const plain = sample('code-plain');
  assert.equal(await plain.getByText('code', { exact: true }).count(), 1);
  assert.equal(await plain.locator('pre b').count(), 0);
  assert.match(await plain.locator('pre').textContent(), /<b>pas gras<\/b>/);
  assert.match(await sample('code-unclosed').locator('pre').textContent(), /fin sans clôture/);

  const copy = ts.getByRole('button', { name: 'Copier' });
  await copy.click();
  await ts.getByRole('button', { name: '✓ Copié' }).waitFor();
  assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^export function somme/);
  await ts.getByRole('button', { name: 'Copier' }).waitFor({ timeout: 4000 });
});

const highlightState = (id) => sample(id).locator('[data-highlight]').getAttribute('data-highlight');

/** Waits until the block of a sample is highlighted or left plain for good. */
async function settled(id) {
  // Generous: the machine is shared; this bounds how long a failure takes, it times nothing.
  await sample(id).locator('[data-highlight]:not([data-highlight="pending"])').waitFor({ timeout: 120_000 });
  return highlightState(id);
}

test('a block without a language is detected on first view', async () => {
  assert.equal(await settled('code-detect'), 'highlighted');
  const block = sample('code-detect').locator('[data-highlight]');
  assert.equal(await block.getAttribute('data-highlight-language'), 'python');
  assert.equal(await block.locator('.hljs-keyword').first().textContent(), 'import');
});

test('a block larger than the page thread takes is highlighted by the worker', async () => {
  assert.equal(await settled('code-large'), 'highlighted');
  assert.ok((await sample('code-large').locator('.hljs-keyword').count()) > 100);
});

test('hostile blocks neither freeze the page nor break the message', async () => {
  // A 100 KiB block is shown as written; a block whose grammar overruns its budget too, and the
  // blocks after it are still highlighted.
  assert.equal(await settled('code-huge'), 'plain');
  assert.match(await sample('code-huge').locator('pre').textContent(), /^le serveur est lent/);
  assert.equal(await settled('code-overrun'), 'plain');
  assert.equal((await sample('code-overrun').locator('pre').textContent()).length, 30 * 1024);
  assert.equal(await settled('code-after'), 'highlighted');
  for (const [id, label] of [
    ['code-proto', '__proto__'],
    ['code-constructor', 'Constructor'],
  ]) {
    assert.notEqual(await settled(id), 'pending');
    assert.equal(await sample(id).locator('[data-lang] span').first().textContent(), label);
  }
  assert.equal(await sample('code-proto').locator('[data-highlight-language]').getAttribute('data-highlight-language'), 'python');
  assert.equal(await page.locator('[data-render-failed]').count(), 0);
  assert.deepEqual(pageErrors, []);
  // The page still answers a person.
  const button = sample('code-huge').getByRole('button', { name: 'Copier' });
  await button.click();
  await sample('code-huge').getByRole('button', { name: '✓ Copié' }).waitFor();
});

test('emoji are drawn from a colour font', async () => {
  // A colour glyph brings its own colours; a missing one (an empty box) takes the fill colour.
  const ownColours = await page.evaluate(() =>
    ['💬', '🔥', '👍'].map((emoji) => {
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 64;
      const ctx = canvas.getContext('2d');
      ctx.font = '48px sans-serif';
      ctx.textBaseline = 'top';
      ctx.fillStyle = '#ff0000';
      ctx.fillText(emoji, 4, 4);
      const d = ctx.getImageData(0, 0, 64, 64).data;
      let drawn = 0;
      let other = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i + 3] < 200) continue;
        drawn++;
        if (d[i] < 200 || d[i + 1] > 60 || d[i + 2] > 60) other++;
      }
      return drawn > 0 && other / drawn > 0.5;
    }),
  );
  assert.deepEqual(ownColours, [true, true, true]);
});

test('no serious accessibility findings', async () => {
  await expectNoSeriousA11y(page, 'the message samples');
});

test('link preview card, and a hostile answer stays inert', async () => {
  const card = sample('preview').getByRole('article', { name: 'Aperçu du lien : Lumenwick 3.18 : rendu des messages' });
  assert.equal(await card.locator('a').first().getAttribute('href'), 'https://example.org/article');
  const bad = sample('hostile-preview').locator('article');
  assert.equal(await bad.locator('a[href]').count(), 0);
  assert.equal(await bad.locator('img').count(), 0);
});

test('inline media open the lightbox', async () => {
  const m = sample('media');
  const imgs = m.locator('img');
  assert.equal(await imgs.count(), 2);
  await imgs.nth(1).click();
  const dialog = page.getByRole('dialog');
  assert.match(await dialog.textContent(), /2 \/ 2/);
  assert.match(await dialog.locator('img').getAttribute('src'), /lagune\.png$/);
  assert.ok(await dialog.locator('img').evaluate((i) => i.complete && i.naturalWidth === 320));
  await page.keyboard.press('ArrowRight');
  assert.match(await dialog.locator('img').getAttribute('src'), /aurore\.png$/);
  if (process.env.LW_SCREENSHOT_DIR) {
    await page.screenshot({ path: path.join(process.env.LW_SCREENSHOT_DIR, 'markdown-lightbox.png') });
  }
  await page.keyboard.press('Escape');
  assert.equal(await page.getByRole('dialog').count(), 0);
  assert.equal(await sample('hostile-media').locator('img[onerror], video').count(), 0);
});
