// A message holding a 100 KiB code block (then 30 KiB ones), drawn in Chromium: how long the page
// stalls and when the block takes its final form, with and without a language, and the CPU it
// costs. Prints figures; asserts nothing.
import { rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { buildPage } from '../../e2e/markdown/build-page.mjs';
import { serveDir } from '../../e2e/markdown/serve.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SIZE = 100 * 1024;
// A frozen page cannot be asked anything: past this the case is stopped and reported as such.
const CAP_MS = Number(process.env.CODE_CAP_MS ?? 180_000);

const fill = (unit, size = SIZE) => unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
const SOURCE = [
  'export function somme(a: number, b: number): number {',
  '  // addition de deux nombres',
  '  const total = a + b;',
  '  if (total > 10) console.log(`grand : ${total}`);',
  '  return total;',
  '}',
  '',
].join('\n');
const PROSE = 'le serveur est lent depuis la mise à jour merci pour le lien on se retrouve ce soir\n';
const SMALL = 30 * 1024;

// [name, code, language]: realistic source, pasted prose, and one endless identifier; each with no
// language and with the language whose grammar costs it most. Then 30 KiB, under the size past
// which blocks are shown as written.
const CASES = [
  ['source', fill(SOURCE), ''],
  ['source', fill(SOURCE), 'ts'],
  ['prose', fill(PROSE), ''],
  ['prose', fill(PROSE), 'cs'],
  ['one run', fill('x'), ''],
  ['one run', fill('x'), 'java'],
  ['30K source', fill(SOURCE, SMALL), ''],
  ['30K source', fill(SOURCE, SMALL), 'ts'],
  ['30K run', fill('x', SMALL), 'java'],
];

const only = process.env.CODE_CASES?.split(',').map(Number);
const out = await buildPage(path.join(HERE, 'code'));
const server = await serveDir(out);
let browser = await launchBrowser();
try {
  console.log(`a code block in one message; longest main-thread stall, then when the block took its final form (cap ${CAP_MS / 1000} s)`);
  for (const [i, [name, code, lang]] of CASES.entries()) {
    if (only && !only.includes(i)) continue;
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const cpu = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value * 1000;
    // Every thread of the renderers, workers included.
    const browserCdp = await browser.newBrowserCDPSession();
    const rendererCpu = async () =>
      (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo
        .filter((p) => p.type === 'renderer')
        .reduce((sum, p) => sum + p.cpuTime * 1000, 0);
    await page.goto(server.url);
    await page.evaluate(() => window.__preload());
    const c0 = await cpu();
    const r0 = await rendererCpu();
    let timer;
    const capped = new Promise((resolve) => {
      timer = setTimeout(() => resolve(null), CAP_MS);
    });
    const r = await Promise.race([page.evaluate(([c, l]) => window.__case(c, l), [code, lang]), capped]);
    clearTimeout(timer);
    const label = `${name.padEnd(10)} ${(lang || '(none)').padEnd(6)}`;
    if (!r) {
      console.log(`${label} page frozen for more than ${CAP_MS / 1000} s: stopped`);
      // The renderer does not answer any more: start over with a fresh browser.
      await browser.close().catch(() => {});
      browser = await launchBrowser();
      continue;
    }
    const mainCpu = (await cpu()) - c0;
    const allCpu = (await rendererCpu()) - r0;
    console.log(
      `${label} longest stall ${r.stall.toFixed(0).padStart(7)} ms; final form after ${r.final.toFixed(0).padStart(7)} ms ` +
        `(${r.highlighted ? `${r.highlighted} highlighted spans` : 'plain'}); CPU: main thread ${mainCpu.toFixed(0)} ms, ` +
        `renderer with its workers ${allCpu.toFixed(0)} ms`,
    );
    await page.close();
    await browserCdp.detach();
  }
} finally {
  await browser.close().catch(() => {});
  await server.close();
  rmSync(out, { recursive: true, force: true });
}
