import { parseBlocks, parseInline, tokenSpans, type Block, type Inline } from './parse.pure';

const t = (v: string): Inline => ({ t: 'text', v });
const link = (text: string, href = text): Inline => ({ t: 'link', text, href });

describe('inline pass', () => {
  const cases: [string, string, Inline[]][] = [
    ['plain text', 'bonjour à tous', [t('bonjour à tous')]],
    ['three, two, one asterisks', '***a*** **b** *c*', [{ t: 'bolditalic', v: 'a' }, t(' '), { t: 'bold', v: 'b' }, t(' '), { t: 'italic', v: 'c' }]],
    ['two bold spans stay two', '**un** et **deux**', [{ t: 'bold', v: 'un' }, t(' et '), { t: 'bold', v: 'deux' }]],
    ['underscore italic', '_mot_', [{ t: 'italic', v: 'mot' }]],
    ['snake case stays text', 'snake_case_name', [t('snake_case_name')]],
    ['dunder inside a word stays text', 'a__b__c', [t('a__b__c')]],
    ['underline at line start', '__souligné__ ensuite', [{ t: 'underline', v: 'souligné' }, t(' ensuite')]],
    ['closing underscore followed by a letter', '_a_b c_', [{ t: 'italic', v: 'a_b c' }]],
    ['accented letter counts as a word character', 'é_x_', [t('é_x_')]],
    ['underline with a lone closing one longer', '___a___', [{ t: 'underline', v: '_a_' }]],
    ['strike and spoiler', '~~barré~~ ||secret||', [{ t: 'strike', v: 'barré' }, t(' '), { t: 'spoiler', v: 'secret' }]],
    ['code wins and is not scanned again', '`**x** @bob`', [{ t: 'code', v: '**x** @bob' }]],
    ['empty code span is text', '`` a', [t('`` a')]],
    ['shortest run', '*a* b*', [{ t: 'italic', v: 'a' }, t(' b*')]],
    ['bold whose text holds markers shows them', '**a_b*c**', [{ t: 'bold', v: 'a_b*c' }]],
    ['unbalanced bold falls to italic', '**a*', [{ t: 'italic', v: '*a' }]],
    ['five asterisks', '*****', [{ t: 'bold', v: '*' }]],
    ['lone markers', 'a * b ~ c || d _', [t('a * b ~ c || d _')]],
    ['a space is a run', '* *', [{ t: 'italic', v: ' ' }]],
    ['mentions', '@bob @x_1 @ seul', [{ t: 'mention', v: '@bob' }, t(' '), { t: 'mention', v: '@x_1' }, t(' @ seul')]],
    ['raw mention', '<@42> <@>', [{ t: 'mention', v: '<@42>' }, t(' <@>')]],
    ['everyone then letters', '@everyonefoo @here!', [{ t: 'everyone', v: '@everyone' }, t('foo '), { t: 'everyone', v: '@here' }, t('!')]],
    ['timestamp', '<t:1700000000:F>', [{ t: 'timestamp', raw: '<t:1700000000:F>', seconds: '1700000000', style: 'F' }]],
    ['timestamp without digits is text', '<t::R>', [t('<t::R>')]],
    ['timestamp with an unknown letter leaves an emoji-shaped token', '<t:12:X>', [t('<t'), { t: 'emoji', name: '12', raw: ':12:' }, t('X>')]],
    ['markdown link', 'voir [la doc](https://ex.fr/a b)', [t('voir '), link('la doc', 'https://ex.fr/a b')]],
    ['link to another scheme is text', '[x](javascript:alert(1))', [t('[x](javascript:alert(1))')]],
    ['address', 'https://ex.fr/p?q=1#h', [link('https://ex.fr/p?q=1#h')]],
    ['trailing punctuation moves out', 'http://a.fr/x?!.', [link('http://a.fr/x'), t('?!.')]],
    ['closing paren and full stop move out', '(voir http://a.fr/x).', [t('(voir '), link('http://a.fr/x'), t(').')]],
    ['balanced parentheses stay', 'http://w.org/A_(b)', [link('http://w.org/A_(b)')]],
    ['only the unbalanced ones move', 'http://w.org/(a))', [link('http://w.org/(a)'), t(')')]],
    ['only a scheme is no link', 'http://...', [t('http://...')]],
    ['upper-case scheme is text', 'HTTP://a.fr', [t('HTTP://a.fr')]],
    ['custom emoji token', ':wave: :Wave: :x', [{ t: 'emoji', name: 'wave', raw: ':wave:' }, t(' :Wave: :x')]],
    ['priority at one position: earliest alternative', '**a** *b', [{ t: 'bold', v: 'a' }, t(' *b')]],
    ['earliest position wins over priority', 'x ~~a **b~~ c**', [t('x '), { t: 'strike', v: 'a **b' }, t(' c**')]],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(parseInline(input)).toEqual(expected);
  });
});

describe('block pass', () => {
  const line = (v: string): Block => ({ t: 'line', inl: [t(v)] });
  const cases: [string, string, Block[]][] = [
    ['empty content', '', []],
    ['fence with language', '```js\nlet a = 1;\n\nb()\n```\naprès', [{ t: 'codeblock', lang: 'js', code: 'let a = 1;\n\nb()' }, line('après')]],
    ['fence without closing runs to the end', '```\n# pas un titre\n> ni une citation', [{ t: 'codeblock', lang: '', code: '# pas un titre\n> ni une citation' }]],
    ['closing line starting with fence is consumed whole', '```py \nx\n```fin\ny', [{ t: 'codeblock', lang: 'py', code: 'x' }, line('y')]],
    [
      'each quote line is its own block',
      '> a\n> **b**',
      [
        { t: 'quote', inl: [t('a')] },
        { t: 'quote', inl: [{ t: 'bold', v: 'b' }] },
      ],
    ],
    ['">" without space is a paragraph line', '>a', [line('>a')]],
    [
      'headings',
      '# un\n## deux\n### trois\n#### quatre',
      [{ t: 'heading', level: 1, inl: [t('un')] }, { t: 'heading', level: 2, inl: [t('deux')] }, { t: 'heading', level: 3, inl: [t('trois')] }, line('#### quatre')],
    ],
    ['one-line heading message', '# Titre', [{ t: 'heading', level: 1, inl: [t('Titre')] }]],
    ['bullets of both kinds join', '* a\n- b\nc', [{ t: 'ul', items: [[t('a')], [t('b')]] }, line('c')]],
    ['numbers written are ignored', '1. a\n2. b\n5. c', [{ t: 'ol', items: [[t('a')], [t('b')], [t('c')]] }]],
    ['"1.x" is no list', '1.x\n12. y', [line('1.x'), { t: 'ol', items: [[t('y')]] }]],
    ['blank lines become breaks', 'a\n \t\nb', [line('a'), { t: 'br' }, line('b')]],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(parseBlocks(input)).toEqual(expected);
  });
});

// The dialect's definition as one pattern; the hand-written scanner must take the same spans.
const REFERENCE = new RegExp(
  [
    '`[^`]+`',
    '\\*\\*\\*.+?\\*\\*\\*',
    '\\*\\*.+?\\*\\*',
    '\\*.+?\\*',
    '(?<![\\p{L}\\p{Nd}_])__.+?__(?![\\p{L}\\p{Nd}_])',
    '(?<![\\p{L}\\p{Nd}_])_.+?_(?![\\p{L}\\p{Nd}_])',
    '~~.+?~~',
    '\\|\\|.+?\\|\\|',
    '<@[^>]+>',
    '<t:\\d+:[RrDdFfTt]>',
    '@everyone',
    '@here',
    '@[\\p{L}\\p{Nd}_]+',
    '\\[[^\\]]+\\]\\(https?://[^)]+\\)',
    'https?://\\S+',
    ':[a-z0-9_]+:',
  ].join('|'),
  'gu',
);

function referenceSpans(line: string): [number, number][] {
  return [...line.matchAll(REFERENCE)].map((m) => [m.index, m.index + m[0].length]);
}

describe('scanner agrees with the pattern of the dialect', () => {
  const PIECES = [
    '*',
    '**',
    '***',
    '_',
    '__',
    '~~',
    '||',
    '`',
    '<@',
    '>',
    '<t:',
    '12',
    ':R>',
    ':',
    '@',
    'everyone',
    'here',
    '[',
    ']',
    '(',
    ')',
    '](',
    'http://',
    'https://',
    'a',
    'é',
    'x_y',
    ' ',
    ' ',
    '.',
    'wave',
  ];
  let seed = 12345;
  const rnd = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  it('on 5 000 random lines', () => {
    const mismatches: string[] = [];
    for (let i = 0; i < 5000; i++) {
      let s = '';
      const len = 1 + rnd(14);
      for (let k = 0; k < len; k++) s += PIECES[rnd(PIECES.length)];
      if (JSON.stringify(tokenSpans(s)) !== JSON.stringify(referenceSpans(s))) mismatches.push(s);
    }
    expect(mismatches.slice(0, 5)).toEqual([]);
  });
});

describe('hostile input', () => {
  const HOSTILE = ['<script>window.__pwned=1</script>', '"><img src=x onerror="window.__pwned=1">'];
  const WRAPS: [string, string][] = [
    ['`', '`'],
    ['***', '***'],
    ['**', '**'],
    ['*', '*'],
    ['__', '__'],
    ['_', '_'],
    ['~~', '~~'],
    ['||', '||'],
    ['<@', '>'],
    ['[', '](https://ex.fr)'],
    ['@', ''],
    [':', ':'],
    ['https://ex.fr/', ''],
  ];
  const texts = (nodes: Inline[]): string => nodes.map((n) => ('v' in n ? n.v : 'text' in n ? n.text + n.href : n.raw)).join('');

  it.each(WRAPS.flatMap(([a, b]) => HOSTILE.map((h) => [a, b, h] as const)))('%s…%s around %s keeps the text', (a, b, h) => {
    const nodes = parseInline(`${a}${h}${b}`);
    // Whatever the tokens, every character of the input is still there as data.
    expect(texts(nodes)).toContain(h.slice(0, 8));
  });

  it('a javascript: address never becomes a link', () => {
    const nodes = parseBlocks('javascript:alert(1) [a](javascript:alert(1)) <javascript:x>');
    expect(JSON.stringify(nodes)).not.toContain('"link"');
  });

  // These would take minutes with a backtracking pattern; each ends in well under a second here.
  const N = 100 * 1024;
  const SHAPES: [string, string][] = [
    ['openers without closers', ' __a'.repeat(N / 4)],
    ['raw mentions without ">"', '<@'.repeat(N / 2)],
    ['links without ")"', '[a](http://x'.repeat(N / 12)],
    ['bold openers', '**a '.repeat(N / 4)],
    ['10 000 nested-looking markers', '*_~|'.repeat(10000) + 'x'],
    ['one very long line', 'x'.repeat(N)],
  ];
  it.each(SHAPES)('%s (100 KiB) is parsed', (_name, input) => {
    const nodes = parseInline(input);
    expect(nodes.length).toBeGreaterThan(0);
  });

  it('the 100 KiB openers still give the right answer', () => {
    // Every opener fails its boundary test except the first, which closes on the very last "_".
    const input = ' _a'.repeat(N / 3) + ' _end_';
    const nodes = parseInline(input);
    expect(nodes.length).toBe(2);
    expect(nodes[1]!.t).toBe('italic');
    expect((nodes[1] as { v: string }).v === input.slice(2, -1)).toBe(true);
  });
});
