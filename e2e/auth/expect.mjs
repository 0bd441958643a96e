// Retrying assertions on locators: playwright-core has no test runner, so this is the small part we need.
import assert from 'node:assert/strict';

const TIMEOUT_MS = 10_000;

async function eventually(what, probe, timeout = TIMEOUT_MS) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last.ok) return;
    } catch (err) {
      last = { ok: false, got: String(err) };
    }
    if (Date.now() > deadline) assert.fail(`${what}; last seen: ${JSON.stringify(last.got)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function expect(locator) {
  return {
    toBeVisible: (opts) => eventually(`${locator} should be visible`, async () => ({ ok: await locator.first().isVisible(), got: await locator.count() }), opts?.timeout),
    toHaveCount: (n) => eventually(`${locator} should be ${n}`, async () => ({ ok: (await locator.count()) === n, got: await locator.count() })),
    toBeHidden: () => eventually(`${locator} should be hidden`, async () => ({ ok: !(await locator.first().isVisible()), got: 'visible' })),
    toContainText: (text) =>
      eventually(`${locator} should contain ${JSON.stringify(text)}`, async () => {
        const got = await locator.first().textContent({ timeout: 500 });
        return { ok: got !== null && got.includes(text), got };
      }),
    toHaveText: (text) =>
      eventually(`${locator} should read ${JSON.stringify(text)}`, async () => {
        const got = (await locator.first().textContent({ timeout: 500 }))?.trim();
        return { ok: got === text, got };
      }),
    toHaveValue: (value) =>
      eventually(`${locator} should hold ${JSON.stringify(value)}`, async () => {
        const got = await locator.inputValue({ timeout: 500 });
        return { ok: got === value, got };
      }),
    toBeFocused: () =>
      eventually(`${locator} should have the focus`, async () => {
        const ok = await locator.evaluate((el) => el === document.activeElement, undefined, { timeout: 500 });
        return { ok, got: ok };
      }),
    toBeDisabled: () => eventually(`${locator} should be disabled`, async () => ({ ok: await locator.isDisabled({ timeout: 500 }), got: 'enabled' })),
    toBeEnabled: () => eventually(`${locator} should be enabled`, async () => ({ ok: await locator.isEnabled({ timeout: 500 }), got: 'disabled' })),
  };
}
