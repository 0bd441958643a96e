import type { HLJSApi } from 'highlight.js';
import {
  canonicalLanguage,
  detectionSample,
  DETECT_LINE_CHARS,
  DETECT_SAMPLE_CHARS,
  escapeHtml,
  fitsInline,
  highlightWith,
  INLINE_MAX_CHARS,
  INLINE_MAX_LINE,
  LANGUAGES,
  MAX_HIGHLIGHT_CHARS,
} from './highlight.pure';
import { highlightBlock } from './highlight.engine';
import { HOSTILE_KEYS } from './hostileKeys.testdata';

const HOSTILE = '</code><script>window.__pwned=1</script><img src=x onerror="alert(1)"> & "x"';

/** What the page would build from the HTML: its element names, attribute names and text. */
function asPage(html: string) {
  const box = document.createElement('template');
  box.innerHTML = html;
  const all = [...box.content.querySelectorAll('*')];
  return {
    tags: new Set(all.map((e) => e.tagName.toLowerCase())),
    attributes: new Set(all.flatMap((e) => e.getAttributeNames())),
    text: box.content.textContent,
  };
}

const PYTHON = 'def somme(a, b):\n    """Additionne."""\n    return a + b\n\nprint(somme(1, 2))\n';

describe('language names', () => {
  it('knows the 36 languages', () => {
    expect(new Set(LANGUAGES).size).toBe(36);
  });

  it.each([
    ['js', 'javascript'],
    ['TS', 'typescript'],
    [' html ', 'xml'],
    ['py', 'python'],
    ['sh', 'bash'],
    ['C#', 'csharp'],
    ['php-template', 'php-template'],
    ['brainfuck', null],
    ['', null],
  ])('%s is %s', (lang, name) => {
    expect(canonicalLanguage(lang)).toBe(name);
  });

  it.each(HOSTILE_KEYS)('%s is no language', (key) => {
    expect(canonicalLanguage(key)).toBeNull();
  });
});

describe('highlighting a block', () => {
  it('uses the written language', () => {
    const r = highlightBlock('const a = 1;', 'js');
    expect(r.language).toBe('javascript');
    expect(r.html).toContain('<span class="hljs-keyword">const</span>');
  });

  // Nothing was loaded before: detection must know every language on first view.
  it.each([
    ['python', PYTHON],
    ['xml', '<?xml version="1.0"?>\n<note>\n  <to>Camille</to>\n</note>\n'],
    ['rust', 'fn main() {\n    let mut v: Vec<i32> = Vec::new();\n    v.push(1);\n}\n'],
    ['go', 'package main\n\nimport "fmt"\n\nfunc main() {\n\tfmt.Println("bonjour")\n}\n'],
  ])('detects %s in a block without a language', (language, code) => {
    const r = highlightBlock(code, '');
    expect(r.language).toBe(language);
    expect(r.html).toContain('hljs-');
  });

  it.each(HOSTILE_KEYS)('a block labelled %s falls back to detection', (label) => {
    const r = highlightBlock(PYTHON, label);
    expect(r.language).toBe('python');
    expect(asPage(r.html!).text).toBe(PYTHON);
  });

  it('shows nothing detectable as written', () => {
    expect(highlightBlock('12345', '')).toEqual({ html: null, language: null });
  });

  // The one place HTML reaches the page: every language must escape what it wraps.
  it.each(['xml', 'javascript', 'php-template', 'markdown', 'plaintext', 'unknown-lang', ''])('escapes its input (%s)', (lang) => {
    const { html } = highlightBlock(HOSTILE, lang);
    const page = asPage(html ?? escapeHtml(HOSTILE));
    expect([...page.tags].filter((t) => t !== 'span')).toEqual([]);
    expect([...page.attributes].filter((a) => a !== 'class')).toEqual([]);
    expect(page.text).toBe(HOSTILE);
  });

  it('escapes by hand as the last resort', () => {
    expect(escapeHtml('<a href="x">&</a>')).toBe('&lt;a href="x"&gt;&amp;&lt;/a&gt;');
  });
});

describe('bounded work', () => {
  /** A highlighter that records what each grammar is given. */
  function recorder(detected: string | undefined, relevance = 5, errorFor?: string) {
    const calls: { kind: 'auto' | 'one'; length: number; language?: string }[] = [];
    const fake = {
      getLanguage: (name: string) => ((LANGUAGES as readonly string[]).includes(name) ? {} : undefined),
      highlight: (code: string, o: { language: string }) => {
        calls.push({ kind: 'one', length: code.length, language: o.language });
        return { value: `<${o.language}>`, relevance: 1, illegal: false, errorRaised: o.language === errorFor ? new Error('x') : undefined };
      },
      highlightAuto: (code: string, subset: string[]) => {
        calls.push({ kind: 'auto', length: code.length, language: subset.join(',') });
        return { value: '<auto>', relevance, language: detected, illegal: false };
      },
    };
    return { hljs: fake as unknown as HLJSApi, calls };
  }

  const big = ('x'.repeat(5000) + '\n').repeat(4);

  it('detects on a sample of whole, short lines, then gives the whole block to one grammar', () => {
    const { hljs, calls } = recorder('java');
    const r = highlightWith(hljs, big, '');
    expect(r).toEqual({ html: '<java>', language: 'java' });
    expect(calls).toEqual([
      { kind: 'auto', length: DETECT_LINE_CHARS, language: LANGUAGES.join(',') },
      { kind: 'one', length: big.length, language: 'java' },
    ]);
  });

  it('a block that is its own sample is highlighted once', () => {
    const { hljs, calls } = recorder('python');
    expect(highlightWith(hljs, 'print(1)', 'inconnu')).toEqual({ html: '<auto>', language: 'python' });
    expect(calls.map((c) => c.kind)).toEqual(['auto']);
  });

  it('a written language that breaks down falls back to detection', () => {
    const { hljs, calls } = recorder('python', 5, 'ruby');
    expect(highlightWith(hljs, 'print(1)', 'rb')).toEqual({ html: '<auto>', language: 'python' });
    expect(calls.map((c) => c.kind)).toEqual(['one', 'auto']);
  });

  it.each([
    ['nothing relevant', undefined, 0],
    ['a language outside the 36', 'brainfuck', 7],
  ])('detection finding %s leaves the block plain', (_n, detected, relevance) => {
    const { hljs } = recorder(detected, relevance);
    expect(highlightWith(hljs, big, '')).toEqual({ html: null, language: null });
  });

  it('a block past the limit meets no grammar', () => {
    const { hljs, calls } = recorder('java');
    expect(highlightWith(hljs, 'x'.repeat(MAX_HIGHLIGHT_CHARS + 1), 'java').html).toBeNull();
    expect(calls).toEqual([]);
  });

  it.each([
    ['short', 'a\nb', 'a\nb'],
    ['cut back to the last whole line', `${'a'.repeat(100)}\n`.repeat(40), `${'a'.repeat(100)}\n`.repeat(20).slice(0, -1)],
    ['one endless line, cut short', 'y'.repeat(10_000), 'y'.repeat(DETECT_LINE_CHARS)],
  ])('sample: %s', (_n, code, sample) => {
    expect(detectionSample(code)).toBe(sample);
    expect(detectionSample(code).length).toBeLessThanOrEqual(DETECT_SAMPLE_CHARS);
  });

  it.each([
    ['small', 'a\nb', true],
    ['longest line at the limit', 'a'.repeat(INLINE_MAX_LINE), true],
    ['one line too long', `a\n${'a'.repeat(INLINE_MAX_LINE + 1)}\nb`, false],
    ['too long overall', 'a\n'.repeat(INLINE_MAX_CHARS), false],
  ])('fits the page thread: %s', (_n, code, fits) => {
    expect(fitsInline(code)).toBe(fits);
  });
});
