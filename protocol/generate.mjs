#!/usr/bin/env node
// Writes the C++ header and the TypeScript modules from the catalogue.
//   node protocol/generate.mjs [--cpp FILE] [--ts DIR] [--catalogue FILE]
// Files are rewritten only when their text changes, so builds that depend on them stay quiet,
// and through a rename, so a compiler reading them meanwhile never sees half a file.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { CATALOGUE_PATH, loadCatalogue } from './lib/catalogue.mjs';
import { emitHeader } from './lib/emit-cpp.mjs';
import { emitIndex, emitMessages, emitPermissions } from './lib/emit-ts.mjs';

/** The files to write for each output, as path → text. */
export function render(cat, { cpp, ts }) {
  const files = new Map();
  if (cpp) files.set(resolve(cpp), emitHeader(cat));
  if (ts) {
    files.set(resolve(join(ts, 'messages.ts')), emitMessages(cat));
    files.set(resolve(join(ts, 'permissions.ts')), emitPermissions(cat));
    files.set(resolve(join(ts, 'index.ts')), emitIndex());
  }
  return files;
}

/** Writes what changed; returns the paths written. */
export function writeIfChanged(files) {
  const written = [];
  for (const [path, text] of files) {
    let old = null;
    try {
      old = readFileSync(path, 'utf8');
    } catch {
      // A missing file is simply written.
    }
    if (old === text) continue;
    mkdirSync(dirname(path), { recursive: true });
    const tmp = `${path}.${process.pid}.tmp`;
    writeFileSync(tmp, text);
    renameSync(tmp, path);
    written.push(path);
  }
  return written;
}

function parseArgs(argv) {
  const out = { catalogue: CATALOGUE_PATH };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (!['--cpp', '--ts', '--catalogue'].includes(key) || value === undefined)
      throw new Error(`usage: generate.mjs [--cpp FILE] [--ts DIR] [--catalogue FILE] (at "${key}")`);
    out[key.slice(2)] = value;
  }
  if (!out.cpp && !out.ts) throw new Error('nothing to generate: give --cpp FILE and/or --ts DIR');
  return out;
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname)) {
  try {
    const args = parseArgs(process.argv.slice(2));
    writeIfChanged(render(loadCatalogue(args.catalogue), args));
  } catch (e) {
    console.error(`protocol: ${e.message}`);
    process.exit(1);
  }
}
