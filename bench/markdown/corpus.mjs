// A deterministic corpus shaped like a busy community channel: mostly short chat lines,
// some formatting, mentions, links and emoji, now and then a list, a quote or a code block.
const WORDS = ('salut tout le monde on se retrouve ce soir pour la partie qui vient avec moi demain matin ' +
  'je pense que le serveur est lent depuis la mise à jour merci pour le lien bonne idée voilà ça marche ' +
  'pas encore essayé regarde ici vraiment sympa projet réunion code test build version client') .split(' ');
const NAMES = ['bob', 'alice', 'camille', 'yanis', 'inès', 'léo_92', 'noé'];
const EMOJI = ['wave', 'lumen', 'pog', 'kek', 'party_parrot'];
const CODE = [
  '```ts\nexport function somme(a: number, b: number) {\n  return a + b;\n}\n```',
  '```\nnpm ci && npm run build\n```',
  '```python\nfor i in range(10):\n    print(i)\n```',
];

export function makeCorpus(count, seed = 7) {
  let s = seed;
  const rnd = (n) => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s % n;
  };
  const words = (n) => Array.from({ length: n }, () => WORDS[rnd(WORDS.length)]).join(' ');
  const out = [];
  for (let i = 0; i < count; i++) {
    const kind = rnd(100);
    let m;
    if (kind < 45) m = words(3 + rnd(14));
    else if (kind < 55) m = `@${NAMES[rnd(NAMES.length)]} ${words(3 + rnd(8))} :${EMOJI[rnd(EMOJI.length)]}:`;
    else if (kind < 63) m = `${words(2 + rnd(5))} **${words(1 + rnd(3))}** ${words(2 + rnd(6))} *${words(1 + rnd(2))}*`;
    else if (kind < 70) m = `${words(3)} https://example.org/${words(1)}/${i}?q=${rnd(999)} ${words(2)}`;
    else if (kind < 75) m = `${words(2)} \`${words(1)}\` et [la doc](https://docs.example.org/${i}) ${words(3)}`;
    else if (kind < 79) m = `> ${words(6)}\n${words(5 + rnd(8))}`;
    else if (kind < 83) m = `${words(3)} :\n- ${words(3)}\n- ${words(4)}\n- ${words(2)}`;
    else if (kind < 86) m = `${words(4)}\n${CODE[rnd(CODE.length)]}`;
    else if (kind < 89) m = `${words(3)} ||${words(3)}|| ${words(2)} ~~${words(2)}~~`;
    else if (kind < 92) m = `<@${100000 + rnd(900000)}> rendez-vous <t:${1781258400 + rnd(86400 * 30)}:${'RFDt'[rnd(4)]}> ${words(4)}`;
    else if (kind < 95) m = `${words(8 + rnd(20))}\n${words(8 + rnd(20))}\n${words(4)}`;
    else if (kind < 97) m = `# ${words(3)}\n${words(10)}`;
    else m = `@everyone ${words(6 + rnd(10))} __${words(2)}__ snake_case_name`;
    out.push(m);
  }
  return out;
}
