import hljs from 'highlight.js/lib/core';
import type { LanguageFn } from 'highlight.js';

type Loader = () => Promise<{ default: LanguageFn }>;

// Static import functions so that the bundler splits one chunk per language.
const LOADERS: Record<string, Loader> = {
  bash: () => import('highlight.js/lib/languages/bash'),
  c: () => import('highlight.js/lib/languages/c'),
  cpp: () => import('highlight.js/lib/languages/cpp'),
  csharp: () => import('highlight.js/lib/languages/csharp'),
  css: () => import('highlight.js/lib/languages/css'),
  diff: () => import('highlight.js/lib/languages/diff'),
  go: () => import('highlight.js/lib/languages/go'),
  graphql: () => import('highlight.js/lib/languages/graphql'),
  ini: () => import('highlight.js/lib/languages/ini'),
  java: () => import('highlight.js/lib/languages/java'),
  javascript: () => import('highlight.js/lib/languages/javascript'),
  json: () => import('highlight.js/lib/languages/json'),
  kotlin: () => import('highlight.js/lib/languages/kotlin'),
  less: () => import('highlight.js/lib/languages/less'),
  lua: () => import('highlight.js/lib/languages/lua'),
  makefile: () => import('highlight.js/lib/languages/makefile'),
  markdown: () => import('highlight.js/lib/languages/markdown'),
  objectivec: () => import('highlight.js/lib/languages/objectivec'),
  perl: () => import('highlight.js/lib/languages/perl'),
  php: () => import('highlight.js/lib/languages/php'),
  'php-template': () => import('highlight.js/lib/languages/php-template'),
  plaintext: () => import('highlight.js/lib/languages/plaintext'),
  python: () => import('highlight.js/lib/languages/python'),
  'python-repl': () => import('highlight.js/lib/languages/python-repl'),
  r: () => import('highlight.js/lib/languages/r'),
  ruby: () => import('highlight.js/lib/languages/ruby'),
  rust: () => import('highlight.js/lib/languages/rust'),
  scss: () => import('highlight.js/lib/languages/scss'),
  shell: () => import('highlight.js/lib/languages/shell'),
  sql: () => import('highlight.js/lib/languages/sql'),
  swift: () => import('highlight.js/lib/languages/swift'),
  typescript: () => import('highlight.js/lib/languages/typescript'),
  vbnet: () => import('highlight.js/lib/languages/vbnet'),
  wasm: () => import('highlight.js/lib/languages/wasm'),
  xml: () => import('highlight.js/lib/languages/xml'),
  yaml: () => import('highlight.js/lib/languages/yaml'),
};

export const KNOWN_LANGUAGES: readonly string[] = Object.keys(LOADERS);

// Names people write after a fence, known before the language itself is loaded.
const ALIASES: Record<string, string> = {
  sh: 'bash', zsh: 'bash', h: 'c', 'c++': 'cpp', cc: 'cpp', hpp: 'cpp', cxx: 'cpp', cs: 'csharp',
  'c#': 'csharp', patch: 'diff', golang: 'go', gql: 'graphql', toml: 'ini', js: 'javascript',
  jsx: 'javascript', mjs: 'javascript', cjs: 'javascript', kt: 'kotlin', kts: 'kotlin', mk: 'makefile',
  make: 'makefile', md: 'markdown', objc: 'objectivec', 'obj-c': 'objectivec', pl: 'perl', pm: 'perl',
  text: 'plaintext', txt: 'plaintext', py: 'python', gyp: 'python', pycon: 'python-repl', rb: 'ruby',
  rs: 'rust', console: 'shell', shellsession: 'shell', ts: 'typescript', tsx: 'typescript',
  mts: 'typescript', vb: 'vbnet', html: 'xml', xhtml: 'xml', svg: 'xml', rss: 'xml', yml: 'yaml',
};

// Languages that embed others.
const NEEDS: Record<string, string[]> = {
  'php-template': ['xml', 'php'],
  'python-repl': ['python'],
  xml: ['css', 'javascript'],
  markdown: ['xml'],
};

export function canonicalLanguage(lang: string): string | null {
  const key = lang.trim().toLowerCase();
  if (!key) return null;
  if (key in LOADERS) return key;
  return ALIASES[key] ?? null;
}

const pending = new Map<string, Promise<void>>();

/** Loads and registers a language (and what it embeds) once; unknown names resolve at once. */
export function loadLanguage(lang: string): Promise<void> {
  const name = canonicalLanguage(lang);
  if (!name) return Promise.resolve();
  let p = pending.get(name);
  if (!p) {
    const loader = LOADERS[name]!;
    p = Promise.all([
      ...(NEEDS[name] ?? []).map(loadLanguage),
      loader().then((mod) => {
        if (!hljs.getLanguage(name)) hljs.registerLanguage(name, mod.default);
      }),
    ]).then(
      () => undefined,
      // A chunk that fails to load leaves the block to detection or plain text.
      () => undefined,
    );
    pending.set(name, p);
  }
  return p;
}

export function escapeHtml(code: string): string {
  return code.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/**
 * HTML for a code block. The highlighter escapes every piece of the input it emits;
 * the last resort escapes by hand.
 */
export function highlightCode(code: string, lang: string): string {
  const name = canonicalLanguage(lang);
  if (name && hljs.getLanguage(name)) {
    try {
      return hljs.highlight(code, { language: name, ignoreIllegals: true }).value;
    } catch {
      // fall through to detection
    }
  }
  try {
    const loaded = hljs.listLanguages();
    if (loaded.length > 0) return hljs.highlightAuto(code, loaded).value;
  } catch {
    // fall through to plain text
  }
  return escapeHtml(code);
}
