// Draws one message holding a large code block and watches the page while it is highlighted:
// the longest stall of the main thread (a timer that should tick every few milliseconds) and
// when the block took its final form (its last change). The runner reads window.__case.
import { createRoot } from 'react-dom/client';
import '../../../client/src/shell/global.css';
import { MessageBody } from '../../../client/src/messaging/MessageBody';

const LANGS = ['bash', 'c', 'cpp', 'csharp', 'css', 'diff', 'go', 'graphql', 'ini', 'java', 'javascript', 'json', 'kotlin',
  'less', 'lua', 'makefile', 'markdown', 'objectivec', 'perl', 'php', 'php-template', 'plaintext', 'python',
  'python-repl', 'r', 'ruby', 'rust', 'scss', 'shell', 'sql', 'swift', 'typescript', 'vbnet', 'wasm', 'xml', 'yaml'];

const QUIET_MS = 1500;

/** Resolves once `el` is settled and has not changed for QUIET_MS; reports the last change and the longest stall. */
function watch(el: HTMLElement, start: number) {
  let last = performance.now();
  let lastChange = start;
  let stall = 0;
  let steadySince = start;
  const obs = new MutationObserver(() => {
    lastChange = performance.now();
  });
  obs.observe(el, { subtree: true, childList: true, characterData: true, attributes: true });
  return new Promise<{ stall: number; final: number }>((resolve) => {
    const tick = () => {
      const now = performance.now();
      stall = Math.max(stall, now - last);
      // A stall is not quiet: what ran during it may still have a change to commit.
      if (now - last > 50) steadySince = now;
      last = now;
      // A block still waiting for its highlighting has not taken its final form.
      const waiting = el.querySelector('[data-highlight="pending"]') !== null;
      if (!waiting && now - Math.max(lastChange, steadySince) > QUIET_MS) {
        obs.disconnect();
        resolve({ stall, final: lastChange - start });
      } else {
        setTimeout(tick, 4);
      }
    };
    setTimeout(tick, 4);
  });
}

async function draw(content: string) {
  const host = document.createElement('div');
  document.getElementById('root')!.appendChild(host);
  const start = performance.now();
  const watching = watch(host, start);
  const root = createRoot(host);
  root.render(<MessageBody content={content} />);
  const r = await watching;
  const highlighted = host.querySelectorAll('pre [class^="hljs-"]').length;
  root.unmount();
  host.remove();
  return { ...r, highlighted };
}

declare global {
  interface Window {
    __preload: () => Promise<unknown>;
    __case: (code: string, lang: string) => Promise<{ stall: number; final: number; highlighted: number }>;
  }
}

// A channel that already showed one block of every language.
window.__preload = () => draw(LANGS.map((l) => '```' + l + '\nx = 1\n```').join('\n'));
window.__case = (code, lang) => draw('```' + lang + '\n' + code + '\n```');
