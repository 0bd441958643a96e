// The timeline in Chromium: switching to a channel of 500 messages, a flood of live messages into
// the open channel, and scrolling back through 5 000 messages. Prints figures beside their
// targets; asserts nothing.
import { existsSync, rmSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { buildPage } from '../../e2e/markdown/build-page.mjs';
import { serveDir } from '../../e2e/markdown/serve.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SWITCHES = Number(process.env.SWITCHES ?? 30);
const RATE = Number(process.env.RATE ?? 1000);
const SECONDS = Number(process.env.SECONDS ?? 10);
const HISTORY = Number(process.env.HISTORY ?? 5000);
const SCREENSHOT = process.env.SCREENSHOT;

// The page imports the client's packages: they resolve from the client's node_modules, for the
// time of the build only.
const PAGE = path.join(HERE, 'page');
const LINK = path.join(PAGE, 'node_modules');
if (!existsSync(LINK)) symlinkSync(path.join(HERE, '../../client/node_modules'), LINK, 'dir');
let out;
try {
  out = await buildPage(PAGE);
} finally {
  rmSync(LINK, { force: true });
}
const server = await serveDir(out);
const browser = await launchBrowser();
try {
  const errors = [];
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url);
  await page.waitForFunction(() => window.__ready);
  const ua = await page.evaluate(() => navigator.userAgent);

  if (SCREENSHOT) {
    await page.evaluate(() => window.__bench.sample());
    await page.waitForTimeout(300);
    await page.screenshot({ path: SCREENSHOT });
  }

  // A few switches first so that the code is warm, as it is in a running client.
  for (let i = 0; i < 3; i++) await page.evaluate(() => window.__bench.switchChannel());
  const switches = [];
  for (let i = 0; i < SWITCHES; i++) switches.push(await page.evaluate(() => window.__bench.switchChannel()));
  switches.sort((a, b) => a - b);
  const pick = (q) => switches[Math.min(switches.length - 1, Math.floor(q * switches.length))];

  const flood = await page.evaluate(([r, s]) => window.__bench.flood(r, s), [RATE, SECONDS]);
  const longest = flood.longTasks.length ? Math.max(...flood.longTasks) : 0;
  const over50 = flood.longTasks.filter((d) => d > 50).length;

  const scroll = await page.evaluate(([n]) => window.__bench.scrollHistory(n, 40), [HISTORY]);

  console.log(`browser: ${ua.match(/Chrome\/[\d.]+/)?.[0] ?? ua}; viewport 1280×900`);
  console.log(
    `switch to a channel of 500 messages, to the painted frame (${SWITCHES} switches): p50 ${pick(0.5).toFixed(1)} ms, p95 ${pick(0.95).toFixed(1)} ms, max ${switches.at(-1).toFixed(1)} ms   target p95 < 100 ms`,
  );
  console.log(
    `${RATE} MESSAGE_CREATE/s for ${SECONDS} s into the open channel (${flood.delivered} delivered): ${flood.longTasks.length} long tasks, ${over50} over 50 ms, longest ${longest.toFixed(1)} ms   target none over 50 ms`,
  );
  console.log(
    `scrolling up through ${HISTORY} messages (40 px a frame, older pages of 50 loaded on the way${scroll.reachedFirst ? ', reached the first' : ', did NOT reach the first'}): ${scroll.fps.toFixed(1)} fps over ${scroll.seconds.toFixed(1)} s   target ≥ 55 fps`,
  );
  if (errors.length) console.log(`page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(out, { recursive: true, force: true });
}
