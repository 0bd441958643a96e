// A suite's fresh server and browser, started before its tests and stopped after them.
import { after, before } from 'node:test';
import { launchBrowser } from './browser.mjs';
import { startServer } from './server.mjs';

// The returned object's `server` and `browser` are set once the suite's `before` has run.
export function serverAndBrowser(options, browserArgs = []) {
  const live = { server: undefined, browser: undefined };
  before(async () => {
    live.server = await startServer(options);
    live.browser = await launchBrowser(browserArgs);
  });
  after(async () => {
    await live.browser?.close();
    await live.server?.stop();
  });
  return live;
}
