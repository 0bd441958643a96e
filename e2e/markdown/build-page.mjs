// Builds a test-only page against the client's sources and node_modules, into a temp folder,
// with the client's own target so that what runs here is what the desktop engine gets.
import { mkdtempSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const CLIENT = path.join(ROOT, 'client');
const clientRequire = createRequire(path.join(CLIENT, 'package.json'));

async function fromClient(name) {
  return import(pathToFileURL(clientRequire.resolve(name)).href);
}

/** @returns {Promise<string>} the folder holding the built index.html */
export async function buildPage(pageDir, { outDir, minify = true } = {}) {
  const { build } = await fromClient('vite');
  const react = (await fromClient('@vitejs/plugin-react')).default;
  const out = outDir ?? mkdtempSync(path.join(tmpdir(), 'lw-page-'));
  const pkg = (name) => path.dirname(clientRequire.resolve(`${name}/package.json`));
  await build({
    configFile: false,
    logLevel: 'warn',
    root: pageDir,
    base: './',
    plugins: [react()],
    resolve: {
      alias: [
        { find: /^react$/, replacement: path.join(pkg('react'), 'index.js') },
        { find: /^react\/(.*)$/, replacement: `${pkg('react')}/$1` },
        { find: /^react-dom$/, replacement: path.join(pkg('react-dom'), 'index.js') },
        { find: /^react-dom\/(.*)$/, replacement: `${pkg('react-dom')}/$1` },
        { find: /^@\//, replacement: path.join(CLIENT, 'src') + '/' },
      ],
      dedupe: ['react', 'react-dom'],
    },
    build: {
      outDir: out,
      emptyOutDir: true,
      target: ['chrome102', 'es2021'],
      cssTarget: ['chrome102'],
      minify,
      reportCompressedSize: false,
    },
  });
  return out;
}
