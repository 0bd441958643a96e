import { strict as assert } from 'node:assert';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { checkPaths } from '../check-names.mjs';
import { knownNames, loadCatalogue } from '../lib/catalogue.mjs';
import { extractLiterals, makeClassifier, scanText } from '../lib/scan.mjs';

const fixtures = fileURLToPath(new URL('./fixtures/', import.meta.url));
const script = fileURLToPath(new URL('../check-names.mjs', import.meta.url));
const catalogue = loadCatalogue();
const classify = makeClassifier(knownNames(catalogue));

// The fixtures mark each line the check must report with "reported: NAME".
function expectedReports(file) {
  return readFileSync(file, 'utf8')
    .split('\n')
    .flatMap((text, i) => [...text.matchAll(/reported: ([A-Z0-9_]+)/g)].map((m) => `${i + 1} ${m[1]}`));
}

for (const [name, lang] of [['client/handlers.tsx', 'ts'], ['server/routes.cpp', 'cpp']]) {
  test(`reports exactly the misspelt names of ${name}`, () => {
    const file = fixtures + name;
    const got = scanText(readFileSync(file, 'utf8'), lang, classify).map((r) => `${r.line} ${r.name}`);
    assert.deepEqual(got.sort(), expectedReports(file).sort());
  });
}

test('the command fails on the fixtures and names every file, line and name', () => {
  const run = spawnSync(process.execPath, [script, fixtures], { encoding: 'utf8' });
  assert.equal(run.status, 1);
  for (const name of ['client/handlers.tsx', 'server/routes.cpp'])
    for (const entry of expectedReports(fixtures + name)) {
      const [line, id] = entry.split(' ');
      assert.match(run.stderr, new RegExp(`${name.replace('.', '\\.')}:${line}: "${id}"`));
    }
});

test('the command passes on a file that names only catalogued messages and flags', () => {
  const { reports, files } = checkPaths([fixtures + 'server'], catalogue);
  assert.equal(files, 1);
  assert.ok(reports.length > 0);
  const clean = scanText('send({ type: "VOICE_JOIN" }); has("STREAM"); on("REMINDER");', 'ts', classify);
  assert.deepEqual(clean, []);
});

test.describe('literal extraction', () => {
  const cases = [
    ['template with an expression is not one literal', 'ts', 'const a = `${x}_UPDATE`;', []],
    ['template without expression is', 'ts', 'const a = `VOICE_JOIN`;', ['VOICE_JOIN']],
    ['literal inside a template expression', 'ts', 'const a = `x${f("A_B")}y`;', ['A_B']],
    ['regex with quotes does not open a string', 'ts', "const r = /'/; const b = 'X_Y';", ['X_Y']],
    ['division is not a regex', 'ts', "const r = a / b; const c = 'X_Y' / 2;", ['X_Y']],
    ['apostrophe in text costs one line', 'ts', "<p>L'aide</p>\nconst b = 'X_Y';", ['X_Y']],
    ['comments are skipped', 'ts', "// 'A_B'\n/* 'C_D' */ f('E_F');", ['E_F']],
    ['C++ raw strings are skipped', 'cpp', 'auto q = R"x(SELECT "A_B")x"; auto b = "C_D";', ['C_D']],
    ['C++ digit separators are not quotes', 'cpp', "int n = 1'000; auto b = \"C_D\";", ['C_D']],
    ['C++ char literals are not reported', 'cpp', "char q = '\\''; auto b = \"C_D\";", ['C_D']],
    ['upper-case object keys count', 'ts', 'const t = { A_B: 1, c: 2,\n  D_E : f };', ['A_B', 'D_E']],
    ['identifiers elsewhere do not', 'ts', 'const t = { a: x ? A_B : C_D, E_F, g: G_H }; X_Y::z;', []],
    ['C++ has no object keys', 'cpp', 'Init x = { A_B: 1 };', []],
  ];
  for (const [label, lang, text, want] of cases)
    test(label, () => {
      const got = extractLiterals(text, lang).map((l) => l.value).filter((v) => /^[A-Z_]+$/.test(v));
      assert.deepEqual(got, want);
    });
});

test('every line number matches the literal it reports', () => {
  const text = 'a\n/* two\nlines */\nconst t = `multi\nline`;\nf("X_Y");';
  assert.deepEqual(extractLiterals(text, 'ts').map((l) => [l.value, l.line]), [['multi\nline', 4], ['X_Y', 6]]);
});
