// Time to draw 500 messages into a timeline-shaped list in Chromium, and render throughput
// over the 10 000-message corpus. Prints figures; asserts nothing.
import { rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../e2e/lib/browser.mjs';
import { buildPage } from '../../e2e/markdown/build-page.mjs';
import { serveDir } from '../../e2e/markdown/serve.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const out = await buildPage(path.join(HERE, 'render'));
const server = await serveDir(out);
const browser = await launchBrowser();
try {
  const errors = [];
  const ROUNDS = Number(process.env.ROUNDS ?? 15);
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  // Main-thread CPU time is what the drawing costs; wall time on a shared machine also
  // counts the other jobs.
  const cpu = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value * 1000;
  await page.goto(server.url);
  await page.waitForFunction(() => window.__ready);
  const ua = await page.evaluate(() => navigator.userAgent);
  const first = await page.evaluate(() => window.__round(0, 'first'));
  const timed = async (off, plain) => {
    const c0 = await cpu();
    const t = await page.evaluate(([o, p]) => window.__round(o, `${p ? 'p' : 'r'}${o}`, p), [off, plain]);
    const c1 = await cpu();
    // Again, CPU of the drawing alone up to layout.
    await page.evaluate(([o, p]) => window.__draw(o, `d${p ? 'p' : 'r'}${o}`, p), [off, plain]);
    const c2 = await cpu();
    await page.evaluate(() => window.__finish());
    return { ...t, cpu: c1 - c0, drawCpu: c2 - c1 };
  };
  // Renderer and baseline alternate so that both see the same machine.
  const rows = { r: [], p: [] };
  for (let r = 0; r < ROUNDS; r++) {
    const off = ((r % 19) + 1) * 500;
    rows.r.push(await timed(off, false));
    rows.p.push(await timed(off, true));
  }
  const cpuTotal = { r: 0, p: 0 };
  for (let off = 0; off < 10_000; off += 500) {
    cpuTotal.r += (await timed(off, false)).cpu;
    cpuTotal.p += (await timed(off, true)).cpu;
  }
  const sum = (k) => {
    const pick = (f) => rows[k].map((x) => x[f]);
    return {
      commit: med(pick('commit')),
      layout: med(pick('layout')),
      layoutBest: Math.min(...pick('layout')),
      paint: med(pick('paint')),
      cpu: med(pick('cpu')),
      cpuBest: Math.min(...pick('cpu')),
      drawCpu: med(pick('drawCpu')),
      drawCpuBest: Math.min(...pick('drawCpu')),
      throughput: Math.round((10_000 / cpuTotal[k]) * 1000),
    };
  };
  const b = sum('r');
  const base = sum('p');
  const line = (name, x) =>
    `${name}: main-thread CPU to layout ${x.drawCpu.toFixed(1)} ms (best ${x.drawCpuBest.toFixed(1)}), with paint and unmount ${x.cpu.toFixed(1)} ms (best ${x.cpuBest.toFixed(1)}); wall: ${x.commit.toFixed(1)} ms React render and commit, ${x.layout.toFixed(1)} ms to layout (best ${x.layoutBest.toFixed(1)}), ${x.paint.toFixed(1)} ms to paint`;
  console.log(`browser: ${ua.match(/Chrome\/[\d.]+/)?.[0] ?? ua}; medians of ${ROUNDS} draws of 500 messages, each a fresh list`);
  console.log(`first draw (also starts the code highlighter): ${first.layout.toFixed(1)} ms to layout, ${first.paint.toFixed(1)} ms to paint`);
  console.log(line('renderer ', b));
  console.log(line('baseline ', base) + '   (same rows, text as plain strings)');
  console.log(`render throughput: ${b.throughput.toLocaleString('en')} msg/s of main-thread CPU (10 000 messages, 500 at a time, drawn, laid out and painted); baseline ${base.throughput.toLocaleString('en')} msg/s`);
  if (errors.length) console.log(`page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(out, { recursive: true, force: true });
}
