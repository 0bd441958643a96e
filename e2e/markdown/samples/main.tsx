// Every kind of message content the renderer draws, hostile ones included. A hostile
// sample that ever runs sets window.__pwned.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../client/src/shell/global.css';
import { MessageBody } from '../../../client/src/messaging/MessageBody';
import { RichContentContext, type RichContentEnv } from '../../../client/src/messaging/markdown/context';
import type { OgPreview } from '../../../client/src/messaging/preview/preview.pure';
import './samples.css';

const P = 'window.__pwned=1';
const IMG = `"><img src=x onerror="${P}">`;
const SCRIPT = `<script>${P}</script>`;
const HOUR_AGO = Math.floor(Date.now() / 1000) - 3 * 3600;
const FIXED = 1781258400; // 12/06/2026 10:00:00 UTC

const EMOJI = { lumen: '/uploads/lumen.png', piege: `javascript:${P}` };

// A server's emoji map as JSON gives it: hostile names are own names, hostile addresses as written.
const HOSTILE_EMOJI = JSON.parse(
  JSON.stringify({
    js: `javascript:${P}`,
    data: 'data:image/svg+xml,' + encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" onload="${P}"/>`),
    ailleurs: 'https://example.org/uploads/lumen.png',
    relative: '//example.org/uploads/lumen.png',
    remonte: '/uploads/../lumen.png',
    api: '/api/users/me',
  }).replace('{', '{"__proto__": "javascript:window.__pwned=1", "constructor": "data:,x", '),
) as Record<string, string>;

interface Sample {
  id: string;
  author: string;
  content: string;
  inlineMedia?: boolean;
  linkPreview?: boolean;
  emoji?: Record<string, string>;
}

const fill = (unit: string, size: number) => unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
const TS_SOURCE = 'export function somme(a: number, b: number): number {\n  // addition\n  return a + b;\n}\n';

export const SAMPLES: Sample[] = [
  { id: 'styles', author: 'Camille', content: '***gras italique*** **gras** *italique* __souligné__ _penché_ ~~barré~~ `code` snake_case_name' },
  { id: 'blocks', author: 'Camille', content: '# Titre\n## Sous-titre\n### Section\n> une citation avec :lumen:\n- un\n- deux\n1. premier\n2. second\n5. troisième\n\nfin du message' },
  { id: 'mentions', author: 'Yanis', content: 'Salut @bob, <@123456> et @everyone / @here, @everyonefoo :lumen: :inconnu:' },
  { id: 'links', author: 'Yanis', content: 'Voir [la doc](https://example.org/doc) ou https://example.org/a_(b) et (https://example.org/x).' },
  { id: 'timestamps', author: 'Inès', content: `Relatif <t:${HOUR_AGO}:R>, date <t:${FIXED}:D>, heure <t:${FIXED}:t>, complet <t:${FIXED}:F>, hors limites <t:99999999999999999:F>` },
  { id: 'spoiler', author: 'Inès', content: 'La fin : ||le majordome|| !' },
  { id: 'code-ts', author: 'Léo', content: '```ts\nexport function somme(a: number, b: number): number {\n  // addition\n  return a + b;\n}\n```' },
  { id: 'code-plain', author: 'Léo', content: '```\nsans langue <b>pas gras</b>\n```' },
  { id: 'code-unclosed', author: 'Léo', content: 'avant\n```python\ndef f():\n    return "fin sans clôture"' },
  { id: 'code-detect', author: 'Léo', content: '```\nimport os\n\ndef main():\n    """Dossier courant."""\n    print(os.getcwd())\n```' },
  { id: 'code-proto', author: 'Mallory', content: '```__proto__\nimport os\n\ndef main():\n    """Dossier courant."""\n    print(os.getcwd())\n```' },
  { id: 'code-constructor', author: 'Mallory', content: '```Constructor\nconst a = 1;\n```' },
  { id: 'preview', author: 'Noé', content: 'Article : https://example.org/article', linkPreview: true },
  { id: 'media', author: 'Noé', content: 'Deux images /uploads/aurore.png /uploads/lagune.png et **du texte**', inlineMedia: true },
  {
    id: 'hostile',
    author: 'Mallory',
    content: [
      SCRIPT,
      IMG,
      `**${IMG}** *${IMG}* __${IMG}__ _${IMG}_ ~~${IMG}~~ ||${IMG}|| \`${IMG}\``,
      `<@${IMG.replace(/>/g, '')}> @${IMG} :${IMG}: <t:${IMG}:R>`,
      `[${IMG.replace(/]/g, '')}](https://example.org/ok) [x](javascript:${P}) javascript:${P}`,
      `https://example.org/"><img src=x onerror=${P}>`,
      `# ${IMG}`,
      `> ${SCRIPT}`,
      `- ${IMG}`,
      `:piege:`,
      '```html',
      `</code></pre>${SCRIPT}${IMG}`,
      '```',
      '```' + IMG,
      'x',
      '```',
    ].join('\n'),
  },
  { id: 'hostile-preview', author: 'Mallory', content: 'https://example.org/piege', linkPreview: true },
  { id: 'hostile-emoji', author: 'Mallory', content: ':js: :data: :ailleurs: :relative: :remonte: :api: :__proto__: :constructor: :tostring:', emoji: HOSTILE_EMOJI },
  { id: 'hostile-media', author: 'Mallory', content: `/uploads/${IMG}.png /uploads/x.png"onerror="${P}`, inlineMedia: true },
  // Larger than the page's own thread takes: only a worker highlights it.
  { id: 'code-large', author: 'Léo', content: '```ts\n' + fill(TS_SOURCE, 8 * 1024) + '```' },
  { id: 'code-huge', author: 'Mallory', content: '```\n' + fill('le serveur est lent depuis la mise à jour\n', 100 * 1024) + '```' },
  // One endless word: each grammar's cost grows with the square of it.
  { id: 'code-overrun', author: 'Mallory', content: '```java\n' + 'x'.repeat(30 * 1024) + '\n```' },
  { id: 'code-after', author: 'Léo', content: '```python\nfor i in range(3):\n    print(i)\n```' },
];

const PREVIEWS = new Map<string, OgPreview>(Object.entries({
  'https://example.org/article': {
    url: 'https://example.org/article',
    title: 'Lumenwick 3.18 : rendu des messages',
    description: 'Blocs de code colorés, minuteurs en français, spoilers accessibles et aperçus de liens.',
    image: null,
    site_name: 'Exemple',
  },
  'https://example.org/piege': {
    url: `javascript:${P}`,
    title: IMG,
    description: SCRIPT,
    image: `javascript:${P}`,
    site_name: SCRIPT,
  },
}));

const env: RichContentEnv = {
  serviceOrigin: '',
  fetchPreview: (address) => {
    const answer = PREVIEWS.get(address);
    return answer ? Promise.resolve(answer) : Promise.reject(new Error('inconnu'));
  },
};

function App() {
  return (
    <RichContentContext.Provider value={env}>
      <main className="timeline">
        {SAMPLES.map((s) => (
          <article key={s.id} className="row" data-sample={s.id}>
            <div className="avatar">{s.author[0]}</div>
            <div className="main">
              <div className="author">{s.author}</div>
              <MessageBody content={s.content} emoji={s.emoji ?? EMOJI} inlineMedia={s.inlineMedia} linkPreview={s.linkPreview} />
            </div>
          </article>
        ))}
      </main>
    </RichContentContext.Provider>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
