#!/usr/bin/env node
// Fails, listing each one, when the server or the client names a gateway message or a
// permission flag that the catalogue lacks (the rule is in lib/scan.mjs).
//   node protocol/check-names.mjs [--catalogue FILE] [DIR|FILE ...]
// Without paths it scans server/src and client/src. Skipped: tests, which feed unknown names on
// purpose to show they are ignored, and the generated modules, which come from the catalogue.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CATALOGUE_PATH, knownNames, loadCatalogue } from './lib/catalogue.mjs';
import { languageOf, makeClassifier, scanText } from './lib/scan.mjs';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const DEFAULT_DIRS = ['server/src', 'client/src'];
const SKIP_DIRS = new Set(['node_modules', 'generated', 'dist']);
const TEST_FILE = /(?:\.test\.[cm]?[jt]sx?|_test\.(?:cpp|cc|h))$/;

function* sourceFiles(path) {
  const info = statSync(path);
  if (info.isFile()) {
    if (languageOf(path)) yield path;
    return;
  }
  for (const entry of readdirSync(path, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const full = join(path, entry.name);
    if (entry.isDirectory()) {
      if (!SKIP_DIRS.has(entry.name)) yield* sourceFiles(full);
    } else if (languageOf(entry.name) && !TEST_FILE.test(entry.name)) yield full;
  }
}

/** Every report under the given paths: { file, line, name, why }. */
export function checkPaths(paths, catalogue) {
  const classify = makeClassifier(knownNames(catalogue));
  const reports = [];
  let files = 0;
  for (const path of paths) {
    for (const file of sourceFiles(path)) {
      files++;
      for (const r of scanText(readFileSync(file, 'utf8'), languageOf(file), classify)) reports.push({ file, ...r });
    }
  }
  return { files, reports };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let catalogue = CATALOGUE_PATH;
  if (args[0] === '--catalogue') {
    catalogue = args[1];
    args.splice(0, 2);
  }
  const paths = (args.length ? args : DEFAULT_DIRS.map((d) => join(ROOT, d))).map((p) => resolve(p));
  try {
    const { files, reports } = checkPaths(paths, loadCatalogue(catalogue));
    for (const r of reports)
      console.error(`${relative(process.cwd(), r.file)}:${r.line}: "${r.name}" is not in protocol/catalogue.json (${r.why})`);
    if (reports.length) {
      console.error(`protocol: ${reports.length} unknown name(s) in ${files} files; add them to the catalogue, fix the spelling, ` +
        'or, for a text that is not a protocol name, add an exclusion with its reason in protocol/lib/scan.mjs');
      process.exit(1);
    }
    console.log(`protocol: ${files} files name only catalogued messages and flags`);
  } catch (e) {
    console.error(`protocol: ${e.message}`);
    process.exit(1);
  }
}
