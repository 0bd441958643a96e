// Time from navigation to the signed-in layout drawn (rail of 50 servers, sidebar of 50 channels)
// in Chromium, and the JavaScript the page fetches before it. Prints figures; asserts nothing.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { CLIENT_DIST, ROOT, SERVER_BIN, startServer } from '../../e2e/lib/server.mjs';

// Another build of the client can be measured in place of client/dist.
const DIST = process.env.LW_CLIENT_DIST ? path.resolve(process.env.LW_CLIENT_DIST) : CLIENT_DIST;
const SERVERS = Number(process.env.SERVERS ?? 50);
const CHANNELS = Number(process.env.CHANNELS ?? 50); // per server, the starting "général" included
const RUNS = Number(process.env.RUNS ?? 7);
const SEED_CONCURRENCY = Number(process.env.SEED_CONCURRENCY ?? 8);
const VIEWPORT = { width: 1280, height: 800 };
const EMAIL = 'boot@example.org';
const PASSWORD = 'correct horse battery';

for (const [what, p] of [['server binary', SERVER_BIN], ['client build', path.join(DIST, 'index.html')]]) {
  if (!existsSync(p)) {
    console.error(`missing ${what}: ${p}`);
    process.exit(2);
  }
}

const med = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return NaN;
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} ms` : '—');
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const gz = (buf) => gzipSync(buf, { level: 9 }).length;

/** Runs `fn` over `items` with at most `limit` in flight. */
async function pool(items, limit, fn) {
  const out = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      out[i] = await fn(items[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return out;
}

// Runs inside every measured page before its own scripts: notes when the rail holds every server
// and the sidebar every channel, then when the frame showing them has been produced.
function probe({ servers, channels }) {
  const t = (window.__boot = { committed: null, frame: null, drawn: null, longTasks: [], elements: 0, svgs: 0 });
  let done;
  window.__bootDone = new Promise((resolve) => (done = resolve));
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) t.longTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // No long-task timing in this engine: the list stays empty.
  }
  const holds = () => {
    const rail = document.querySelector('nav[aria-label="Serveurs"]');
    if (!rail || rail.querySelectorAll('button[draggable="true"]').length < servers) return false;
    return document.querySelectorAll('button[aria-label^="Paramètres du canal "]').length >= channels;
  };
  const mo = new MutationObserver(() => {
    if (t.committed !== null || !holds()) return;
    t.committed = performance.now();
    mo.disconnect();
    t.elements = document.getElementsByTagName('*').length;
    t.svgs = document.getElementsByTagName('svg').length;
    requestAnimationFrame(() => {
      t.frame = performance.now();
      // A task posted from the frame callback runs once that frame's rendering is done.
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        t.drawn = performance.now();
        done();
      };
      ch.port2.postMessage(0);
    });
  });
  mo.observe(document, { childList: true, subtree: true });
}

const server = await startServer({ args: DIST === CLIENT_DIST ? [] : ['--client-dir', DIST] });
const browser = await launchBrowser();
try {
  // --- seed, from node with the bearer token of the sign-up answer

  const api = async (token, method, url, body) => {
    const r = await fetch(`${server.url}/api${url}`, {
      method,
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    const data = await r.json().catch(() => null);
    if (!r.ok) throw new Error(`${method} ${url}: ${r.status} ${JSON.stringify(data)}`);
    return data;
  };
  const seedStart = performance.now();
  const { access_token: token } = await api(null, 'POST', '/auth/register', { username: 'boot', email: EMAIL, password: PASSWORD });
  if (!token) throw new Error('sign-up answered without a token');
  const created = await pool(Array.from({ length: SERVERS }, (_, i) => i), SEED_CONCURRENCY, (i) =>
    api(token, 'POST', '/servers', { name: `Serveur ${String(i + 1).padStart(2, '0')}` }),
  );
  const jobs = [];
  for (const s of created) for (let c = 1; c < CHANNELS; c++) jobs.push([s.id, `canal-${String(c).padStart(2, '0')}`]);
  await pool(jobs, SEED_CONCURRENCY, ([id, name]) => api(token, 'POST', `/servers/${id}/channels`, { name, type: 'text' }));
  const seedMs = performance.now() - seedStart;
  const listed = await api(token, 'GET', '/servers');
  const targetIndex = Math.floor(created.length / 2);
  const target = created[targetIndex].id;
  const wantChannels = (await api(token, 'GET', `/servers/${target}`)).channels.length;
  console.log(
    `seeded through the API in ${(seedMs / 1000).toFixed(1)} s (${SEED_CONCURRENCY} requests in flight): ${listed.length} servers, ` +
      `each with its "général" and ${CHANNELS - 1} more text channels (${jobs.length} created; ${wantChannels} in the measured server)`,
  );

  // --- one measured navigation

  /** A fresh context (its own empty HTTP cache) signed in from a page of the origin that loads no script. */
  async function signedInContext() {
    const context = await browser.newContext({ viewport: VIEWPORT });
    const page = await context.newPage();
    await page.goto(`${server.url}/version.json`);
    const status = await page.evaluate(
      async ([e, p]) => {
        // The client's own mark for an ended introduction, so that it does not cover the layout.
        localStorage.setItem('lw_onboarding_done', 'true');
        const r = await fetch('/api/auth/login', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ email: e, password: p }),
        });
        return r.status;
      },
      [EMAIL, PASSWORD],
    );
    if (status !== 200) throw new Error(`sign-in in the page answered ${status}`);
    await page.close();
    return context;
  }

  async function measure(context) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.addInitScript(probe, { servers: SERVERS, channels: wantChannels });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    // Waiting on the page's own promise keeps the harness off the main thread while it boots.
    await page.goto(`${server.url}/servers/${target}`, { waitUntil: 'commit' });
    const m0 = await metrics();
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`layout never drawn at ${page.url()} ${errors.join('; ')}`)), 30_000);
    });
    try {
      await Promise.race([page.evaluate(() => window.__bootDone), late]);
    } finally {
      clearTimeout(timer);
    }
    const m1 = await metrics();
    await page.waitForLoadState('load');
    const r = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const fcp = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
      const res = performance.getEntriesByType('resource').map((e) => ({
        url: new URL(e.name).pathname,
        start: e.startTime,
        end: e.responseEnd,
        transfer: e.transferSize,
        encoded: e.encodedBodySize,
        decoded: e.decodedBodySize,
      }));
      return {
        boot: window.__boot,
        nav: { responseEnd: nav.responseEnd, dcl: nav.domContentLoadedEventEnd, load: nav.loadEventEnd },
        fcp: fcp?.startTime ?? NaN,
        res,
      };
    });
    await cdp.detach();
    await page.close();
    const d = (k) => (m1[k] - m0[k]) * 1000;
    // Main-thread CPU (ThreadTime) and busy time by kind, from the commit to just after the drawn frame.
    return { ...r, cpu: { thread: d('ThreadTime'), task: d('TaskDuration'), script: d('ScriptDuration'), style: d('RecalcStyleDuration'), layout: d('LayoutDuration') }, errors };
  }

  const runs = { cold: [], warm: [] };
  for (let i = 0; i < RUNS; i++) {
    const context = await signedInContext();
    try {
      runs.cold.push(await measure(context));
      runs.warm.push(await measure(context));
    } finally {
      await context.close();
    }
  }

  // --- figures

  const [l1, l5] = loadavg();
  console.log(`machine: ${cpus().length} cores, load average ${l1.toFixed(1)} (1 min), ${l5.toFixed(1)} (5 min) at the end; wall times count the other jobs too`);
  console.log(`browser: Chromium ${await browser.version()}, viewport ${VIEWPORT.width}x${VIEWPORT.height}; ${RUNS} runs, each in a fresh context: a cold-cache navigation, then a warm-cache one in a new page`);
  console.log(`measured: navigation to /servers/{id} (server ${targetIndex + 1} of ${SERVERS}) until the rail shows ${SERVERS} servers and the sidebar ${wantChannels} channels, and that frame is produced; medians`);
  const at = (r, re) => r.res.find((e) => re.test(e.url));
  const ME = /^\/api\/users\/me$/;
  const LIST = /^\/api\/servers$/;
  const ONE = new RegExp(`^/api/servers/${target}$`);
  for (const kind of ['cold', 'warm']) {
    const rs = runs[kind];
    const pick = (f) => med(rs.map(f));
    const scriptsEnd = (r) => Math.max(...r.res.filter((e) => e.url.endsWith('.js') && e.start < r.boot.committed).map((e) => e.end));
    const apiEnd = (r) => Math.max(at(r, LIST)?.end ?? NaN, at(r, ONE)?.end ?? NaN);
    console.log(`\n${kind} cache:`);
    console.log(`  drawn ${ms(pick((r) => r.boot.drawn))}   (runs: ${rs.map((r) => r.boot.drawn.toFixed(0)).join(', ')})`);
    console.log(`  DOMContentLoaded ${ms(pick((r) => r.nav.dcl))}, first-contentful-paint ${ms(pick((r) => r.fcp))}, load ${ms(pick((r) => r.nav.load))}`);
    // Each phase is the median of the per-run differences, so they need not add up exactly.
    const phases = [
      ['document and scripts fetched', (r) => scriptsEnd(r)],
      ['script evaluated (to DOMContentLoaded)', (r) => r.nav.dcl - scriptsEnd(r)],
      ['to GET /api/users/me sent', (r) => at(r, ME).start - r.nav.dcl],
      ['/api/users/me answered', (r) => at(r, ME).end - at(r, ME).start],
      ['to GET /api/servers sent', (r) => at(r, LIST).start - at(r, ME).end],
      ['/api/servers and /api/servers/{id} answered', (r) => apiEnd(r) - at(r, LIST).start],
      ['to the DOM holding rail and sidebar', (r) => r.boot.committed - apiEnd(r)],
      ['to that frame produced', (r) => r.boot.drawn - r.boot.committed],
    ];
    console.log(`  phases: ${phases.map(([name, f]) => `${name} ${ms(pick(f))}`).join('; ')}`);
    const lt = rs.map((r) => r.boot.longTasks.filter((t) => t.start < r.boot.drawn));
    console.log(
      `  main thread, commit to drawn: CPU ${ms(pick((r) => r.cpu.thread))}, busy ${ms(pick((r) => r.cpu.task))} ` +
        `(script ${ms(pick((r) => r.cpu.script))}, style ${ms(pick((r) => r.cpu.style))}, layout ${ms(pick((r) => r.cpu.layout))}); ` +
        `long tasks ${med(lt.map((l) => l.length))}, longest ${ms(med(lt.map((l) => Math.max(0, ...l.map((t) => t.duration)))))}, ` +
        `together ${ms(med(lt.map((l) => l.reduce((a, t) => a + t.duration, 0))))}`,
    );
    const errs = [...new Set(rs.flatMap((r) => r.errors))];
    if (errs.length) console.log(`  page errors: ${errs.join('; ')}`);
  }
  const sample = runs.cold[Math.floor(RUNS / 2)];
  console.log(`\nDOM when drawn: ${sample.boot.elements} elements, ${sample.boot.svgs} of them <svg>`);
  const apiCalls = sample.res.filter((e) => e.url.startsWith('/api/') && e.start < sample.boot.drawn);
  console.log(`API requests before drawn (one cold run, ms): ${apiCalls.map((e) => `${e.url.replace(target, '{id}')} ${e.start.toFixed(0)}→${e.end.toFixed(0)}`).join(', ')}`);

  // The server may send files as they are: then the gzip -9 sizes of the same files from the build.
  const before = sample.res.filter((e) => e.url.endsWith('.js') && e.start < sample.boot.drawn);
  const after = sample.res.filter((e) => e.url.endsWith('.js') && e.start >= sample.boot.drawn);
  const sizeOf = (url) => {
    const buf = readFileSync(path.join(DIST, url));
    return { raw: buf.length, gz: gz(buf) };
  };
  const add = (a, s) => ({ raw: a.raw + s.raw, gz: a.gz + s.gz });
  const compressed = before.some((e) => e.encoded && e.encoded < e.decoded);
  console.log(`\ninitial JavaScript, fetched before the layout was drawn (the server sends it ${compressed ? 'compressed' : 'uncompressed'}; gzip = gzip -9 of the file in the build):`);
  let total = { raw: 0, gz: 0 };
  for (const e of before) {
    const s = sizeOf(e.url);
    total = add(total, s);
    console.log(`  ${e.url.padEnd(36)} ${kib(s.raw).padStart(10)} raw ${kib(s.gz).padStart(10)} gzip   (cold: ${e.start.toFixed(0)}→${e.end.toFixed(0)} ms, ${e.transfer} B on the wire)`);
  }
  console.log(`  total: ${before.length} file${before.length === 1 ? '' : 's'}, ${kib(total.raw)} raw, ${kib(total.gz)} gzip`);
  if (after.length) console.log(`  fetched after the layout was drawn: ${after.map((e) => e.url).join(', ')}`);
  const css = sample.res.filter((e) => e.url.endsWith('.css') && e.start < sample.boot.drawn).map((e) => sizeOf(e.url)).reduce(add, { raw: 0, gz: 0 });
  console.log(`  (CSS before drawn: ${kib(css.raw)} raw, ${kib(css.gz)} gzip)`);
  const all = readdirSync(path.join(DIST, 'assets'))
    .filter((f) => f.endsWith('.js'))
    .map((f) => ({ f, ...sizeOf(`assets/${f}`) }));
  const allTotal = all.reduce(add, { raw: 0, gz: 0 });
  const largest = [...all].sort((a, b) => b.gz - a.gz).slice(0, 3).map((s) => `${s.f} ${kib(s.gz)}`).join(', ');
  console.log(`all JavaScript in ${path.relative(ROOT, DIST)}: ${all.length} files, ${kib(allTotal.raw)} raw, ${kib(allTotal.gz)} gzip (largest: ${largest})`);

  console.log(
    `\ntargets: layout drawn under 1000 ms (cold ${ms(med(runs.cold.map((r) => r.boot.drawn)))}, warm ${ms(med(runs.warm.map((r) => r.boot.drawn)))}); ` +
      `initial JavaScript under 250 KiB gzip (${kib(total.gz)})`,
  );
} finally {
  await browser.close();
  await server.stop();
}
