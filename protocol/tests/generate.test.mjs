import { strict as assert } from 'node:assert';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { render, writeIfChanged } from '../generate.mjs';
import { loadCatalogue } from '../lib/catalogue.mjs';
import { cppString } from '../lib/emit-cpp.mjs';

const script = fileURLToPath(new URL('../generate.mjs', import.meta.url));
const cat = loadCatalogue();
const dir = mkdtempSync(join(tmpdir(), 'lw-protocol-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const outputs = { cpp: join(dir, 'protocol.h'), ts: join(dir, 'ts') };

test('the output does not depend on the order of the catalogue', () => {
  const shuffled = structuredClone(cat);
  shuffled.messages.reverse();
  shuffled.permissions.reverse();
  assert.deepEqual(render(shuffled, outputs), render(cat, outputs));
});

test('files are written only when their text changes', () => {
  const first = writeIfChanged(render(cat, outputs));
  assert.equal(first.length, 4);
  assert.deepEqual(writeIfChanged(render(cat, outputs)), []);
  const changed = structuredClone(cat);
  changed.permissions.find((p) => p.name === 'SPEAK').label = 'Parler fort';
  const written = writeIfChanged(render(changed, outputs));
  assert.deepEqual(written.map((p) => p.slice(dir.length)).sort(), ['/protocol.h', '/ts/permissions.ts']);
  assert.match(readFileSync(outputs.cpp, 'utf8'), /"Parler fort"/);
});

test('an invalid catalogue stops generation, names the file and writes nothing', () => {
  const bad = structuredClone(cat);
  bad.permissions[1].bit = 0;
  const path = join(dir, 'bad.json');
  writeFileSync(path, JSON.stringify(bad));
  const out = join(dir, 'never');
  const run = spawnSync(process.execPath, [script, '--catalogue', path, '--ts', out, '--cpp', join(out, 'p.h')], {
    encoding: 'utf8',
  });
  assert.equal(run.status, 1);
  assert.match(run.stderr, new RegExp(`${path}: invalid catalogue`));
  assert.match(run.stderr, /bit 0 repeated/);
  assert.equal(existsSync(out), false);
});

test('C++ strings keep UTF-8 and escape quotes, backslashes and controls', () => {
  for (const [text, literal] of [
    ['Vocal & Vidéo', '"Vocal & Vidéo"'],
    ['Voir le journal d\'audit', '"Voir le journal d\'audit"'],
    ['"#" and \\', '"\\"#\\" and \\\\"'],
    ['a\nb\tc', '"a\\nb\\011c"'],
  ])
    assert.equal(cppString(text), literal);
});
