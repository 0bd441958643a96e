// Code highlighting that stays bounded on hostile blocks. The grammars' patterns look ahead over
// runs of word characters (and some over white space, line feeds included), so at every scan
// position the regular expression engine walks the rest of the run: the cost of one grammar grows
// with the square of the longest run, and detection multiplies it by every grammar tried.
// Hence: detection reads a bounded sample, the whole block meets one grammar only, and
// blocks past a size are not highlighted at all.
import type { HLJSApi } from 'highlight.js';

export const LANGUAGES = [
  'bash',
  'c',
  'cpp',
  'csharp',
  'css',
  'diff',
  'go',
  'graphql',
  'ini',
  'java',
  'javascript',
  'json',
  'kotlin',
  'less',
  'lua',
  'makefile',
  'markdown',
  'objectivec',
  'perl',
  'php',
  'php-template',
  'plaintext',
  'python',
  'python-repl',
  'r',
  'ruby',
  'rust',
  'scss',
  'shell',
  'sql',
  'swift',
  'typescript',
  'vbnet',
  'wasm',
  'xml',
  'yaml',
] as const;

export type LanguageName = (typeof LANGUAGES)[number];

// Names people write after a fence. Maps, not plain objects: the key is whatever the author wrote,
// "constructor" and "__proto__" included.
const CANONICAL = new Map<string, LanguageName>(LANGUAGES.map((l) => [l, l]));
const ALIASES = new Map<string, LanguageName>([
  ['sh', 'bash'],
  ['zsh', 'bash'],
  ['h', 'c'],
  ['c++', 'cpp'],
  ['cc', 'cpp'],
  ['hpp', 'cpp'],
  ['cxx', 'cpp'],
  ['cs', 'csharp'],
  ['c#', 'csharp'],
  ['patch', 'diff'],
  ['golang', 'go'],
  ['gql', 'graphql'],
  ['toml', 'ini'],
  ['js', 'javascript'],
  ['jsx', 'javascript'],
  ['mjs', 'javascript'],
  ['cjs', 'javascript'],
  ['kt', 'kotlin'],
  ['kts', 'kotlin'],
  ['mk', 'makefile'],
  ['make', 'makefile'],
  ['md', 'markdown'],
  ['objc', 'objectivec'],
  ['obj-c', 'objectivec'],
  ['pl', 'perl'],
  ['pm', 'perl'],
  ['text', 'plaintext'],
  ['txt', 'plaintext'],
  ['py', 'python'],
  ['gyp', 'python'],
  ['pycon', 'python-repl'],
  ['rb', 'ruby'],
  ['rs', 'rust'],
  ['console', 'shell'],
  ['shellsession', 'shell'],
  ['ts', 'typescript'],
  ['tsx', 'typescript'],
  ['mts', 'typescript'],
  ['vb', 'vbnet'],
  ['html', 'xml'],
  ['xhtml', 'xml'],
  ['svg', 'xml'],
  ['rss', 'xml'],
  ['yml', 'yaml'],
]);

export function canonicalLanguage(lang: string): LanguageName | null {
  const key = lang.trim().toLowerCase();
  return CANONICAL.get(key) ?? ALIASES.get(key) ?? null;
}

/** Past this many characters a block is shown as written: no message is worth more work. */
export const MAX_HIGHLIGHT_CHARS = 32 * 1024;
/** Detection reads at most this much of the block, cut back to a whole line when it can. */
export const DETECT_SAMPLE_CHARS = 2048;
/** Sample lines are cut to this length, which bounds the square of the longest run. */
export const DETECT_LINE_CHARS = 240;
/** Without a worker the page's own thread highlights only blocks this small, with lines this short. */
export const INLINE_MAX_CHARS = 4096;
export const INLINE_MAX_LINE = 500;

/** What detection reads: a bounded prefix of whole lines, long lines cut short. */
export function detectionSample(code: string): string {
  let head = code.slice(0, DETECT_SAMPLE_CHARS);
  if (head.length < code.length) {
    const lf = head.lastIndexOf('\n');
    if (lf > 0) head = head.slice(0, lf);
  }
  return head
    .split('\n')
    .map((line) => (line.length > DETECT_LINE_CHARS ? line.slice(0, DETECT_LINE_CHARS) : line))
    .join('\n');
}

/** Small enough, in every line, for the page's own thread. */
export function fitsInline(code: string): boolean {
  if (code.length > INLINE_MAX_CHARS) return false;
  let from = 0;
  for (;;) {
    const lf = code.indexOf('\n', from);
    const end = lf < 0 ? code.length : lf;
    if (end - from > INLINE_MAX_LINE) return false;
    if (lf < 0) return true;
    from = lf + 1;
  }
}

export function escapeHtml(code: string): string {
  return code.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export interface HighlightResult {
  /** The highlighter's HTML (every piece of the code escaped), or null to show the code as written. */
  html: string | null;
  /** The language used, written or detected. */
  language: LanguageName | null;
}

export const PLAIN: HighlightResult = Object.freeze({ html: null, language: null });

/** The highlighter's HTML, or null when the grammar broke down (it then reports instead of throwing). */
function run(hljs: HLJSApi, code: string, language: LanguageName): string | null {
  const r = hljs.highlight(code, { language, ignoreIllegals: true });
  return r.errorRaised ? null : r.value;
}

/**
 * Highlights with the written language when the highlighter knows it; otherwise, or when that
 * fails, detects the language on a sample and highlights the block with it; otherwise plain.
 */
export function highlightWith(hljs: HLJSApi, code: string, lang: string): HighlightResult {
  if (code.length > MAX_HIGHLIGHT_CHARS) return PLAIN;
  const written = canonicalLanguage(lang);
  if (written && hljs.getLanguage(written)) {
    try {
      const html = run(hljs, code, written);
      if (html !== null) return { html, language: written };
    } catch {
      // left to detection
    }
  }
  try {
    const sample = detectionSample(code);
    const auto = hljs.highlightAuto(sample, [...LANGUAGES]);
    const found = auto.relevance > 0 && auto.language && !auto.errorRaised ? canonicalLanguage(auto.language) : null;
    if (!found) return PLAIN;
    const html = sample === code ? auto.value : run(hljs, code, found);
    return html === null ? PLAIN : { html, language: found };
  } catch {
    return PLAIN;
  }
}
