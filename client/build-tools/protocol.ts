// The protocol's TypeScript modules are generated, not checked in: every tool that reads the
// sources makes them first, so a fresh clone builds, tests and serves without a manual step.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const GENERATOR = fileURLToPath(new URL('../../protocol/generate.mjs', import.meta.url));
const CATALOGUE = fileURLToPath(new URL('../../protocol/catalogue.json', import.meta.url));
export const GENERATED_DIR = fileURLToPath(new URL('../src/protocol/generated', import.meta.url));

/** Writes the modules from the catalogue; files whose text is unchanged are left alone. */
export function generateProtocol(): void {
  execFileSync(process.execPath, [GENERATOR, '--ts', GENERATED_DIR], { stdio: 'inherit' });
}

/** Generates before a build or a dev server starts, and again when the catalogue changes. */
export function protocolPlugin(): Plugin {
  return {
    name: 'lumenwick-protocol',
    buildStart() {
      generateProtocol();
      this.addWatchFile(CATALOGUE);
    },
    watchChange(id) {
      if (id === CATALOGUE) generateProtocol();
    },
  };
}
