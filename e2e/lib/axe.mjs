// Accessibility check with axe-core on the page as it stands: fails on serious or critical findings.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** Findings of the given impacts, each as "rule: target (summary)". */
export async function a11yFindings(page, impacts = ['serious', 'critical']) {
  // Evaluated rather than added as a script tag, so the page's content policy does not block it.
  const loaded = await page.evaluate(() => typeof window.axe === 'object');
  if (!loaded) await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async () => {
    // A toast on its way out fades through every contrast: it is leaving, not content to read.
    const context = { include: [document], exclude: [['[data-sonner-toast][data-removed="true"]']] };
    const result = await window.axe.run(context, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => ({
        target: n.target.join(' '),
        summary: n.failureSummary ?? '',
        text: (document.querySelector(n.target.join(' '))?.textContent ?? '').slice(0, 80),
      })),
    }));
  });
  const found = [];
  for (const v of violations) {
    if (!impacts.includes(v.impact)) continue;
    for (const n of v.nodes) found.push(`${v.impact} ${v.id}: ${n.target} "${n.text}" (${n.summary.replace(/\s+/g, ' ').trim()})`);
  }
  return found;
}

/** Fails the test with every serious or critical finding of the screen named by `label`. */
export async function expectNoSeriousA11y(page, label) {
  const found = await a11yFindings(page);
  assert.deepEqual(found, [], `accessibility findings on ${label}:\n${found.join('\n')}`);
}
