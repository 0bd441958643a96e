import { canonicalLanguage, escapeHtml, highlightCode, KNOWN_LANGUAGES, loadLanguage } from './highlight';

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

describe('code highlighting', () => {
  it('knows the 36 languages', () => {
    expect(KNOWN_LANGUAGES).toHaveLength(36);
  });

  it.each([
    ['js', 'javascript'], ['TS', 'typescript'], ['html', 'xml'], ['py', 'python'], ['sh', 'bash'],
    ['php-template', 'php-template'], ['brainfuck', null], ['', null],
  ])('%s is %s', (lang, name) => {
    expect(canonicalLanguage(lang)).toBe(name);
  });

  it('loads a language on first use and highlights with it', async () => {
    await loadLanguage('javascript');
    const html = highlightCode('const a = 1;', 'js');
    expect(html).toContain('<span class="hljs-keyword">const</span>');
  });

  // The one place HTML reaches the page: every language must escape what it wraps.
  it.each(['xml', 'javascript', 'php-template', 'markdown', 'plaintext', 'unknown-lang', ''])(
    'escapes its input (%s)',
    async (lang) => {
      await loadLanguage(lang);
      const page = asPage(highlightCode(HOSTILE, lang));
      expect([...page.tags].filter((t) => t !== 'span')).toEqual([]);
      expect([...page.attributes].filter((a) => a !== 'class')).toEqual([]);
      expect(page.text).toBe(HOSTILE);
    },
  );

  it('falls back to detection over the loaded languages', async () => {
    await loadLanguage('python');
    const html = highlightCode('def f(x):\n    return x\n', 'nope');
    expect(html).toContain('hljs-');
  });

  it('escapes by hand as the last resort', () => {
    expect(escapeHtml('<a href="x">&</a>')).toBe('&lt;a href="x"&gt;&amp;&lt;/a&gt;');
  });
});
