import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Markdown } from './render';
import { RichContentContext } from './context';
import { MessageBody } from '../MessageBody';
import { HOSTILE_KEYS } from './hostileKeys.testdata';
import { MAX_HIGHLIGHT_CHARS } from './highlight.pure';
import type { Highlighter } from './highlighter';

afterEach(cleanup);

function draw(content: string, emoji?: Record<string, string>) {
  return render(<Markdown content={content} emoji={emoji} />).container;
}

describe('Markdown renderer', () => {
  it('renders nothing for empty content', () => {
    expect(draw('').innerHTML).toBe('');
  });

  it('wraps blocks in the lw-markdown container', () => {
    const c = draw('# Titre\n> cité\n- a\n- b\n1. x\n\nfin');
    const root = c.firstElementChild!;
    expect(root.classList.contains('lw-markdown')).toBe(true);
    expect([...root.children].map((e) => e.tagName)).toEqual(['H1', 'BLOCKQUOTE', 'UL', 'OL', 'BR', 'DIV']);
    expect(root.querySelectorAll('ul > li')).toHaveLength(2);
  });

  it('draws inline tokens as their elements', () => {
    const c = draw('***bi*** **b** *i* __u__ ~~s~~ `c` @bob <@12> @everyone');
    expect(c.querySelector('strong > em')?.textContent).toBe('bi');
    expect([...c.querySelectorAll('strong')].map((e) => e.textContent)).toEqual(['bi', 'b']);
    expect(c.querySelector('u')?.textContent).toBe('u');
    expect(c.querySelector('s')?.textContent).toBe('s');
    expect(c.querySelector('code')?.textContent).toBe('c');
    expect([...c.querySelectorAll('[data-mention]')].map((e) => [e.getAttribute('data-mention'), e.textContent])).toEqual([
      ['user', '@bob'],
      ['user', '<@12>'],
      ['everyone', '@everyone'],
    ]);
  });

  it('links open outside without a referrer, and only for http(s)', () => {
    const c = draw('[doc](https://ex.fr/d) http://a.fr/x). [x](javascript:alert(1))');
    const links = [...c.querySelectorAll('a')];
    expect(links.map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel])).toEqual([
      ['doc', 'https://ex.fr/d', '_blank', 'noreferrer noopener'],
      ['http://a.fr/x', 'http://a.fr/x', '_blank', 'noreferrer noopener'],
    ]);
    expect(c.textContent).toContain('). [x](javascript:alert(1))');
  });

  const HOSTILE = '"><img src=x onerror="window.__pwned=1"><script>window.__pwned=1</script>';
  it.each([
    ['paragraph', HOSTILE],
    ['bold', `**${HOSTILE}**`],
    ['code', `\`${HOSTILE}\``],
    ['spoiler', `||${HOSTILE}||`],
    ['link text', `[${HOSTILE.replace(/]/g, '')}](https://ex.fr)`],
    ['heading', `# ${HOSTILE}`],
    ['quote', `> ${HOSTILE}`],
    ['list', `- ${HOSTILE}`],
    ['code block', `\`\`\`\n${HOSTILE}\n\`\`\``],
    ['mention', `<@${HOSTILE.replace(/>/g, '')}>`],
  ])('user text stays text (%s)', (_n, input) => {
    const c = draw(input);
    expect(c.querySelector('script, img, [onerror]')).toBeNull();
    expect(c.textContent).toContain('onerror=');
  });

  const SERVICE = 'https://chat.exemple.fr';
  function drawOn(content: string, emoji: Record<string, string> | Map<string, string>, serviceOrigin = SERVICE) {
    return render(
      <RichContentContext.Provider value={{ serviceOrigin }}>
        <Markdown content={content} emoji={emoji} />
      </RichContentContext.Provider>,
    ).container;
  }

  it('custom emoji: image when the map knows the name, text otherwise, also in quotes', () => {
    const c = drawOn(':wave: :inconnu: :constructor:\n> :wave:', { wave: `${SERVICE}/uploads/wave.png` });
    const imgs = [...c.querySelectorAll('img')];
    expect(imgs.map((i) => [i.getAttribute('src'), i.alt, i.title, i.width])).toEqual([
      [`${SERVICE}/uploads/wave.png`, 'wave', ':wave:', 20],
      [`${SERVICE}/uploads/wave.png`, 'wave', ':wave:', 20],
    ]);
    expect(imgs[1]!.closest('blockquote')).not.toBeNull();
    expect(c.textContent).toContain(':inconnu: :constructor:');
  });

  it('custom emoji: a path under /uploads/ loads from the service origin; in a browser that is the page', () => {
    const desktop = drawOn(':a:', { a: '/uploads/a.png' });
    expect(desktop.querySelector('img')?.getAttribute('src')).toBe(`${SERVICE}/uploads/a.png`);
    cleanup();
    const browser = drawOn(':a:', { a: '/uploads/a.png' }, '');
    expect(browser.querySelector('img')?.getAttribute('src')).toBe(`${window.location.origin}/uploads/a.png`);
  });

  // Whatever the server's map says, only the service's own uploads become images.
  it.each([
    ['javascript:', 'javascript:alert(1)'],
    ['javascript: with spaces and case', '  JavaScript:alert(1)'],
    ['data:', 'data:image/svg+xml,<svg onload="alert(1)"/>'],
    ['another origin', 'https://evil.example/uploads/a.png'],
    ['another port', 'https://chat.exemple.fr:8443/uploads/a.png'],
    ['another scheme on the same host', 'http://chat.exemple.fr/uploads/a.png'],
    ['credentials', 'https://user:pw@chat.exemple.fr/uploads/a.png'],
    ['a protocol-relative address', '//evil.example/uploads/a.png'],
    ['a path outside the uploads', '/api/users/me'],
    ['a path leaving the uploads', '/uploads/../api/users/me'],
    ['an encoded way out', '/uploads/%2e%2e/api/users/me'],
    ['a backslash way out', '/uploads/..\\api/users/me'],
    ['a relative path', 'uploads/a.png'],
    ['blob:', 'blob:https://chat.exemple.fr/1234'],
    ['not a string', 42 as unknown as string],
  ])('custom emoji: %s renders the token as text', (_n, address) => {
    const c = drawOn('avant :piege: après', { piege: address });
    expect(c.querySelector('img')).toBeNull();
    expect(c.textContent).toBe('avant :piege: après');
  });

  it('custom emoji: only names the map holds itself are looked up, whatever its kind', () => {
    // JSON gives "__proto__" as an own name, as a server's answer would.
    const record = JSON.parse(`{"__proto__": "${SERVICE}/uploads/p.png", "ok": "${SERVICE}/uploads/ok.png"}`) as Record<string, string>;
    const content = ':constructor: :__proto__: :tostring: :valueof: :hasownproperty: :prototype: :ok:';
    for (const map of [record, new Map(Object.entries(record)), {}]) {
      cleanup();
      const c = drawOn(content, map);
      const own = map instanceof Map ? [...map.keys()] : Object.keys(map);
      expect([...c.querySelectorAll('img')].map((i) => i.alt)).toEqual(own.filter((k) => content.includes(`:${k}:`)));
    }
  });

  it('timestamps show French text with the full date as tooltip; out of range shows the token', () => {
    const now = Date.UTC(2026, 11, 14, 12, 0, 0);
    const c = render(
      <RichContentContext.Provider value={{ serviceOrigin: '', now: () => now }}>
        <Markdown content={`<t:${now / 1000 - 7200}:R> <t:${now / 1000 + 30}:R> <t:99999999999999999:F>`} />
      </RichContentContext.Provider>,
    ).container;
    const chips = [...c.querySelectorAll('time')];
    expect(chips.map((t) => t.textContent)).toEqual(['il y a 2 heures', "à l'instant"]);
    expect(chips[0]!.title).toMatch(/^lundi 14 décembre 2026 à \d\d:00:00$/);
    expect(c.textContent).toContain('<t:99999999999999999:F>');
  });
});

describe('spoiler', () => {
  it.each([
    ['click', (el: HTMLElement) => fireEvent.click(el)],
    ['Enter', (el: HTMLElement) => fireEvent.keyDown(el, { key: 'Enter' })],
    ['Space', (el: HTMLElement) => fireEvent.keyDown(el, { key: ' ' })],
  ])('is a button until revealed by %s, for good', (_n, reveal) => {
    draw('avant ||la fin|| après');
    const button = screen.getByRole('button', { name: 'Contenu masqué — cliquer pour révéler' });
    expect(button.querySelector('[aria-hidden="true"]')?.textContent).toBe('la fin');
    expect(button.tabIndex).toBe(0);
    reveal(button);
    expect(screen.queryByRole('button')).toBeNull();
    const shown = screen.getByText('la fin');
    fireEvent.click(shown);
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('other keys leave it hidden', () => {
    draw('||x||');
    fireEvent.keyDown(screen.getByRole('button'), { key: 'a' });
    expect(screen.getByRole('button', { name: /Contenu masqué/ })).toBeTruthy();
  });
});

describe('code block', () => {
  it('shows the language, or "code", and highlights once the language is loaded', async () => {
    const c = draw('```js\nconst x = 1;\n```\n```\nsans langue\n```');
    expect(screen.getByText('js')).toBeTruthy();
    expect(screen.getByText('code')).toBeTruthy();
    await screen.findByText('const');
    expect(c.querySelector('.hljs-keyword')?.textContent).toBe('const');
  });

  it('a block without a language is detected on first view', async () => {
    const c = draw('```\nimport os\n\ndef main():\n    """Dossier courant."""\n    print(os.getcwd())\n```');
    await waitFor(() => expect(c.querySelector('[data-highlight]')?.getAttribute('data-highlight')).toBe('highlighted'));
    expect(c.querySelector('[data-highlight-language]')?.getAttribute('data-highlight-language')).toBe('python');
    expect(c.querySelector('.hljs-keyword')?.textContent).toBe('import');
  });

  it.each(HOSTILE_KEYS)('a block labelled %s draws, with its label, and is detected', async (label) => {
    const c = render(<MessageBody content={`\`\`\`${label}\nimport os\nprint(os.getcwd())\n\`\`\``} />).container;
    await waitFor(() => expect(c.querySelector('[data-highlight]')?.getAttribute('data-highlight')).not.toBe('pending'));
    expect(c.querySelector('[data-render-failed]')).toBeNull();
    expect(c.querySelector('[data-lang] span')?.textContent).toBe(label);
    expect(c.querySelector('pre')?.textContent).toBe('import os\nprint(os.getcwd())');
  });

  it('a block past the size limit stays as written, at once', async () => {
    const code = 'x'.repeat(MAX_HIGHLIGHT_CHARS + 1);
    const c = draw(`\`\`\`java\n${code}\n\`\`\``);
    await waitFor(() => expect(c.querySelector('[data-highlight]')?.getAttribute('data-highlight')).toBe('plain'));
    expect(c.querySelector('pre')?.textContent).toBe(code);
    expect(c.querySelector('pre span')).toBeNull();
  });

  it('"Copier" copies the code and shows "✓ Copié" for 1 500 ms', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    // Highlighting is not what this test watches: it never answers here.
    const idle = { highlight: () => new Promise<never>(() => {}) } as unknown as Highlighter;
    try {
      render(
        <RichContentContext.Provider value={{ serviceOrigin: '', highlighter: idle }}>
          <Markdown content={'```\nligne 1\nligne 2\n```'} />
        </RichContentContext.Provider>,
      );
      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Copier' }));
      });
      expect(writeText).toHaveBeenCalledWith('ligne 1\nligne 2');
      expect(screen.getByRole('button').textContent).toBe('✓ Copié');
      act(() => vi.advanceTimersByTime(1499));
      expect(screen.getByRole('button').textContent).toBe('✓ Copié');
      act(() => vi.advanceTimersByTime(1));
      expect(screen.getByRole('button').textContent).toBe('Copier');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a refused clipboard does not claim a copy', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('non')) }, configurable: true });
    draw('```\nx\n```');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copier' }));
    });
    expect(screen.getByRole('button').textContent).toBe('Copier');
  });
});

describe('message body', () => {
  it('a message that fails to draw shows its text and leaves its neighbours alone', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bad = new Map<string, string>();
    // A map whose lookup throws stands for any fault while drawing one message.
    bad.get = () => {
      throw new Error('boom');
    };
    const c = render(
      <>
        <MessageBody content="casse :x:" emoji={bad} />
        <MessageBody content="**intact**" />
      </>,
    ).container;
    expect(c.querySelector('[data-render-failed]')?.textContent).toBe('casse :x:');
    expect(c.querySelector('strong')?.textContent).toBe('intact');
  });
});
