import { stripMarkdown } from './strip.pure';

describe('plain-text stripping', () => {
  const cases: [string, string | null | undefined, string][] = [
    ['nothing', undefined, ''],
    ['fenced block, across lines', 'voici ```js\nlet a;\n``` et ```b```', 'voici [code] et [code]'],
    ['shortest fence pairs', '```a``` x ```b```', '[code] x [code]'],
    ['inline code loses backticks', 'lance `npm ci`', 'lance npm ci'],
    ['code first: its stars are then stripped too', '`**x**`', 'x'],
    ['bold, underline, italic, strike', '**g** __s__ *i* ~~b~~', 'g s i b'],
    ['bold italic loses both', '***bi***', 'bi'],
    ['italic does not cross lines', '*a\nb*', '*a\nb*'],
    ['headings of one to three #', '# un\n## deux\n###trois\n#### quatre', 'un\ndeux\ntrois\n# quatre'],
    ['quote marker with or without space', '> cité\n>collé', 'cité\ncollé'],
    ['links become their text', 'voir [la doc](https://ex.fr/d) ici', 'voir la doc ici'],
    ['other schemes stay', '[x](javascript:alert(1))', '[x](javascript:alert(1))'],
    ['kept as written', '||secret|| @bob <@1> <t:0:R> _mot_ :wave:', '||secret|| @bob <@1> <t:0:R> _mot_ :wave:'],
    ['hostile text stays text', '<script>x</script>', '<script>x</script>'],
  ];
  it.each(cases)('%s', (_name, input, expected) => {
    expect(stripMarkdown(input)).toBe(expected);
  });

  it('handles 100 KiB of markers', () => {
    expect(stripMarkdown('**a '.repeat(25000))).toBe('a '.repeat(25000));
    const unclosed = '```' + 'a\n'.repeat(50000);
    expect(stripMarkdown(unclosed)).toBe(unclosed);
  });
});
