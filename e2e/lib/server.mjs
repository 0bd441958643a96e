// Starts a real lumenwick-server on a free loopback port with a fresh data folder.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SERVER_BIN = process.env.LW_SERVER_BIN ?? path.join(ROOT, 'build/bin/lumenwick-server');
export const CLIENT_DIST = process.env.LW_CLIENT_DIST ?? path.join(ROOT, 'client/dist');

/**
 * @param {{ dataDir?: string, args?: string[], env?: Record<string,string>, listen?: string }} [opts]
 * @returns {Promise<{ url: string, port: number, dataDir: string, proc: import('node:child_process').ChildProcess, stop: () => Promise<number|null>, output: () => string }>}
 */
export async function startServer(opts = {}) {
  const dataDir = opts.dataDir ?? mkdtempSync(path.join(tmpdir(), 'lw-e2e-'));
  const ownsData = !opts.dataDir;
  const args = ['--listen', opts.listen ?? '127.0.0.1:0', '--data', dataDir, '--client-dir', CLIENT_DIST, ...(opts.args ?? [])];
  const proc = spawn(SERVER_BIN, args, { env: { ...process.env, ...(opts.env ?? {}) }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stderr.on('data', (d) => (out += d));
  const firstLine = await new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error(`server did not start:\n${out}`)), 15000);
    proc.stdout.on('data', (d) => {
      buf += d;
      out += d;
      const nl = buf.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(buf.slice(0, nl).trim());
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}:\n${out}`));
    });
  });
  const m = /(\d+\.\d+\.\d+\.\d+):(\d+)/.exec(firstLine);
  if (!m) throw new Error(`unexpected first line: ${firstLine}`);
  const port = Number(m[2]);
  const url = `http://${m[1]}:${port}`;
  const stop = () =>
    new Promise((resolve) => {
      if (proc.exitCode !== null) return resolve(proc.exitCode);
      proc.once('exit', (code) => {
        if (ownsData) rmSync(dataDir, { recursive: true, force: true });
        resolve(code);
      });
      proc.kill('SIGTERM');
    });
  return { url, port, dataDir, proc, stop, output: () => out };
}
