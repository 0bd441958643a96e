import { readFileSync } from 'node:fs';

// The program's version is written once, in the top-level CMakeLists.txt.
const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
const found = /project\(\s*Lumenwick\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake);
if (!found) throw new Error('CMakeLists.txt: no project(Lumenwick VERSION x.y.z)');
export const VERSION = found[1];
