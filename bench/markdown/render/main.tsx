// Draws 500 messages into a timeline-shaped list, again and again, and times it with the
// Performance API. The runner reads window.__bench.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import '../../../client/src/shell/global.css';
import { MessageBody } from '../../../client/src/messaging/MessageBody';
import { makeCorpus } from '../corpus.mjs';
import './timeline.css';

const EMOJI_URL = 'data:image/svg+xml;utf8,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><circle cx="10" cy="10" r="9" fill="#ffb347"/></svg>');
const EMOJI = { wave: EMOJI_URL, lumen: EMOJI_URL, pog: EMOJI_URL };
const AUTHORS = ['Camille', 'Yanis', 'Inès', 'Léo', 'Noé'];

interface Msg {
  id: number;
  author: string;
  time: string;
  content: string;
}

const corpus: Msg[] = (makeCorpus(10_000) as string[]).map((content, i) => ({
  id: i,
  author: AUTHORS[i % AUTHORS.length]!,
  time: `${String(8 + (i % 12)).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`,
  content,
}));

// plain: the same rows with the text as written, what the list costs without the renderer.
function Timeline({ messages, plain }: { messages: Msg[]; plain: boolean }) {
  return (
    <div className="list" role="log">
      {messages.map((m) => (
        <div key={m.id} className="row">
          <div className="avatar">{m.author[0]}</div>
          <div className="main">
            <div className="head">
              <span className="author">{m.author}</span>
              <span className="time">{m.time}</span>
            </div>
            {plain ? <div className="plain">{m.content}</div> : <MessageBody content={m.content} emoji={EMOJI} />}
          </div>
        </div>
      ))}
    </div>
  );
}

const nextPaint = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));

async function renderOnce(messages: Msg[], label: string, plain: boolean, waitPaint: boolean) {
  const host = document.getElementById('root')!;
  const root = createRoot(host);
  performance.mark(`${label}:start`);
  flushSync(() => root.render(<Timeline messages={messages} plain={plain} />));
  performance.mark(`${label}:committed`);
  void host.offsetHeight; // layout
  performance.mark(`${label}:laid-out`);
  if (waitPaint) await nextPaint();
  performance.mark(`${label}:painted`);
  const commit = performance.measure(`${label}:commit`, `${label}:start`, `${label}:committed`).duration;
  const layout = performance.measure(`${label}:layout`, `${label}:start`, `${label}:laid-out`).duration;
  const paint = performance.measure(`${label}:paint`, `${label}:start`, `${label}:painted`).duration;
  return { root, commit, layout, paint };
}

// The runner drives the rounds, so that it can read the main thread's CPU time around the
// drawing alone (render, commit, layout) and around the rest (paint, then unmount).
let current: Root | null = null;

async function draw(offset: number, label: string, plain = false) {
  const { root, commit, layout } = await renderOnce(corpus.slice(offset, offset + 500), label, plain, false);
  current = root;
  return { commit, layout };
}

async function finish() {
  await nextPaint();
  current?.unmount();
  current = null;
  await nextPaint();
}

async function round(offset: number, label: string, plain = false) {
  const { root, commit, layout, paint } = await renderOnce(corpus.slice(offset, offset + 500), label, plain, true);
  root.unmount();
  await nextPaint();
  return { commit, layout, paint };
}

Object.assign(window, { __round: round, __draw: draw, __finish: finish, __ready: true });
