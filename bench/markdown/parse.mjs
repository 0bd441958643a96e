// Parse throughput of the pure dialect module on one core (node), for a 10 000-message corpus.
// Prints figures; asserts nothing.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { makeCorpus } from './corpus.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const clientRequire = createRequire(path.join(ROOT, 'client/package.json'));
const esbuild = await import(pathToFileURL(clientRequire.resolve('esbuild')).href);

const dir = mkdtempSync(path.join(tmpdir(), 'lw-bench-md-'));
const entries = {
  parse: path.join(ROOT, 'client/src/messaging/markdown/parse.pure.ts'),
  strip: path.join(ROOT, 'client/src/messaging/markdown/strip.pure.ts'),
};
await esbuild.build({
  entryPoints: entries,
  outdir: dir,
  outExtension: { '.js': '.mjs' },
  bundle: true,
  format: 'esm',
  platform: 'node',
  target: 'node20',
  minify: true,
  logLevel: 'warning',
});
const { parseBlocks } = await import(pathToFileURL(path.join(dir, 'parse.mjs')).href);
const { stripMarkdown } = await import(pathToFileURL(path.join(dir, 'strip.mjs')).href);
rmSync(dir, { recursive: true, force: true });

const ROUNDS = Number(process.env.ROUNDS ?? 15);
const corpus = makeCorpus(10_000);
const bytes = corpus.reduce((n, m) => n + m.length, 0);

function measure(name, fn) {
  // Warm the JIT, then keep the median round.
  for (let i = 0; i < 3; i++) for (const m of corpus) fn(m);
  const times = [];
  const cpus = [];
  let sink = 0;
  for (let r = 0; r < ROUNDS; r++) {
    const c0 = process.cpuUsage();
    const t0 = process.hrtime.bigint();
    for (const m of corpus) sink += fn(m).length;
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    const c = process.cpuUsage(c0);
    cpus.push((c.user + c.system) / 1000);
  }
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const wall = med(times);
  const cpu = med(cpus);
  const rate = (ms) => Math.round((corpus.length / ms) * 1000).toLocaleString('en');
  console.log(`${name.padEnd(6)} ${rate(cpu)} msg/s of CPU (median ${cpu.toFixed(1)} ms CPU / 10 000 msgs); wall ${rate(wall)} msg/s (median ${wall.toFixed(1)} ms, best ${Math.min(...times).toFixed(1)} ms)  [${sink > 0 ? 'ok' : '?'}]`);
}

console.log(`corpus: ${corpus.length} messages, ${(bytes / 1024).toFixed(0)} KiB, ${ROUNDS} rounds; node ${process.version}`);
measure('parse', parseBlocks);
measure('strip', stripMarkdown);

// Hostile shapes of 100 KiB: the time must stay proportional to the length.
const N = 100 * 1024;
for (const [name, input] of [
  ['openers', ' __a'.repeat(N / 4)],
  ['<@ run', '<@'.repeat(N / 2)],
  ['[a](http', '[a](http://x'.repeat(N / 12)],
  ['markers', '*_~|'.repeat(N / 4)],
]) {
  const c0 = process.cpuUsage();
  const t0 = process.hrtime.bigint();
  parseBlocks(input);
  const wall = Number(process.hrtime.bigint() - t0) / 1e6;
  const c = process.cpuUsage(c0);
  console.log(`hostile ${name.padEnd(9)} 100 KiB parsed in ${((c.user + c.system) / 1000).toFixed(1)} ms CPU (${wall.toFixed(1)} ms wall)`);
}
