// The message dialect: a block pass over lines, then one inline scan per line.
// No escaping and no nesting: whatever a token encloses stays plain text.
// The scanner is hand-written so that hostile input stays linear: each closing
// delimiter is searched with a cursor that only moves forward.

export type Inline =
  | { t: 'text'; v: string }
  | { t: 'code'; v: string }
  | { t: 'bolditalic'; v: string }
  | { t: 'bold'; v: string }
  | { t: 'italic'; v: string }
  | { t: 'underline'; v: string }
  | { t: 'strike'; v: string }
  | { t: 'spoiler'; v: string }
  | { t: 'everyone'; v: string }
  | { t: 'mention'; v: string }
  | { t: 'timestamp'; raw: string; seconds: string; style: TimestampStyle }
  | { t: 'link'; text: string; href: string }
  | { t: 'emoji'; name: string; raw: string };

export type TimestampStyle = 'R' | 'r' | 'D' | 'd' | 'F' | 'f' | 'T' | 't';

export type Block =
  | { t: 'codeblock'; lang: string; code: string }
  | { t: 'quote'; inl: Inline[] }
  | { t: 'heading'; level: 1 | 2 | 3; inl: Inline[] }
  | { t: 'ul'; items: Inline[][] }
  | { t: 'ol'; items: Inline[][] }
  | { t: 'br' }
  | { t: 'line'; inl: Inline[] };

const FENCE = '```';
const NUMBERED = /^\d+\. /;
const BLANK = /^\s*$/;
const WORD_CHAR = /^[\p{L}\p{Nd}_]$/u;

function isBullet(line: string): boolean {
  return line.startsWith('* ') || line.startsWith('- ');
}

export function parseBlocks(content: string | null | undefined): Block[] {
  if (!content) return [];
  const lines = content.split('\n');
  const out: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    if (line.startsWith(FENCE)) {
      const lang = line.slice(3).trim();
      const code: string[] = [];
      i++;
      while (i < lines.length && !lines[i]!.startsWith(FENCE)) code.push(lines[i++]!);
      i++; // the closing fence, when there is one
      out.push({ t: 'codeblock', lang, code: code.join('\n') });
      continue;
    }
    if (line.startsWith('> ')) {
      out.push({ t: 'quote', inl: parseInline(line.slice(2)) });
    } else if (line.startsWith('### ')) {
      out.push({ t: 'heading', level: 3, inl: parseInline(line.slice(4)) });
    } else if (line.startsWith('## ')) {
      out.push({ t: 'heading', level: 2, inl: parseInline(line.slice(3)) });
    } else if (line.startsWith('# ')) {
      out.push({ t: 'heading', level: 1, inl: parseInline(line.slice(2)) });
    } else if (isBullet(line)) {
      const items: Inline[][] = [];
      while (i < lines.length && isBullet(lines[i]!)) items.push(parseInline(lines[i++]!.slice(2)));
      out.push({ t: 'ul', items });
      continue;
    } else if (NUMBERED.test(line)) {
      const items: Inline[][] = [];
      let m: RegExpExecArray | null;
      while (i < lines.length && (m = NUMBERED.exec(lines[i]!))) items.push(parseInline(lines[i++]!.slice(m[0].length)));
      out.push({ t: 'ol', items });
      continue;
    } else if (BLANK.test(line)) {
      out.push({ t: 'br' });
    } else {
      out.push({ t: 'line', inl: parseInline(line) });
    }
    i++;
  }
  return out;
}

function asciiWord(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
}

/** The character before `i` (a whole code point) is a letter, digit or "_". */
function wordBefore(s: string, i: number): boolean {
  if (i <= 0) return false;
  const lo = s.charCodeAt(i - 1);
  if (lo < 128) return asciiWord(lo);
  const start = lo >= 0xdc00 && lo <= 0xdfff && i >= 2 ? i - 2 : i - 1;
  return WORD_CHAR.test(String.fromCodePoint(s.codePointAt(start)!));
}

function wordAt(s: string, i: number): boolean {
  if (i >= s.length) return false;
  const c = s.charCodeAt(i);
  if (c < 128) return asciiWord(c);
  return WORD_CHAR.test(String.fromCodePoint(s.codePointAt(i)!));
}

/**
 * First position >= from where `valid` holds, remembered so that the forward-moving
 * scan never looks at the same stretch twice.
 */
class Cursor {
  private from = -1;
  private found = -1;
  constructor(
    private readonly s: string,
    private readonly needle: string,
    private readonly valid: (j: number) => boolean = () => true,
  ) {}

  next(from: number): number {
    if (this.from >= 0 && from >= this.from && (this.found < 0 || from <= this.found)) return this.found;
    let j = this.s.indexOf(this.needle, from);
    while (j >= 0 && !this.valid(j)) j = this.s.indexOf(this.needle, j + 1);
    this.from = from;
    this.found = j;
    return j;
  }
}

function isDigit(c: number): boolean {
  return c >= 48 && c <= 57;
}

function isSpace(c: number): boolean {
  return (
    c === 32 ||
    (c >= 9 && c <= 13) ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

function isEmojiNameChar(c: number): boolean {
  return (c >= 97 && c <= 122) || isDigit(c) || c === 95;
}

const TS_STYLES = 'RrDdFfTt';

/** The length of the token starting at `p`, or 0. Alternatives are tried in priority order. */
function matchAt(s: string, p: number, cur: Cursors): number {
  const c = s[p];
  switch (c) {
    case '`': {
      const j = cur.tick.next(p + 1);
      return j >= p + 2 ? j + 1 - p : 0;
    }
    case '*': {
      if (s.startsWith('***', p)) {
        const j = cur.star3.next(p + 4);
        if (j >= 0) return j + 3 - p;
      }
      if (s.startsWith('**', p)) {
        const j = cur.star2.next(p + 3);
        if (j >= 0) return j + 2 - p;
      }
      const j = cur.star1.next(p + 2);
      return j >= 0 ? j + 1 - p : 0;
    }
    case '_': {
      if (wordBefore(s, p)) return 0;
      if (s.startsWith('__', p)) {
        const j = cur.under2.next(p + 3);
        if (j >= 0) return j + 2 - p;
      }
      const j = cur.under1.next(p + 2);
      return j >= 0 ? j + 1 - p : 0;
    }
    case '~': {
      if (!s.startsWith('~~', p)) return 0;
      const j = cur.tilde2.next(p + 3);
      return j >= 0 ? j + 2 - p : 0;
    }
    case '|': {
      if (!s.startsWith('||', p)) return 0;
      const j = cur.bar2.next(p + 3);
      return j >= 0 ? j + 2 - p : 0;
    }
    case '<': {
      if (s.startsWith('<@', p)) {
        const j = cur.gt.next(p + 2);
        return j >= p + 3 ? j + 1 - p : 0;
      }
      if (s.startsWith('<t:', p)) {
        let k = p + 3;
        while (k < s.length && isDigit(s.charCodeAt(k))) k++;
        if (k > p + 3 && s[k] === ':' && k + 1 < s.length && TS_STYLES.includes(s[k + 1]!) && s[k + 2] === '>') {
          return k + 3 - p;
        }
      }
      return 0;
    }
    case '@': {
      if (s.startsWith('@everyone', p)) return 9;
      if (s.startsWith('@here', p)) return 5;
      let k = p + 1;
      while (k < s.length && wordAt(s, k)) k += s.codePointAt(k)! > 0xffff ? 2 : 1;
      return k > p + 1 ? k - p : 0;
    }
    case '[': {
      const close = cur.rbracket.next(p + 1);
      if (close < p + 2 || !s.startsWith('](', close)) return 0;
      const a = close + 2;
      const scheme = s.startsWith('http://', a) ? 7 : s.startsWith('https://', a) ? 8 : 0;
      if (!scheme) return 0;
      const end = cur.rparen.next(a);
      return end >= a + scheme + 1 ? end + 1 - p : 0;
    }
    case 'h': {
      const scheme = s.startsWith('http://', p) ? 7 : s.startsWith('https://', p) ? 8 : 0;
      if (!scheme) return 0;
      let k = p + scheme;
      while (k < s.length && !isSpace(s.charCodeAt(k))) k++;
      return k > p + scheme ? k - p : 0;
    }
    case ':': {
      let k = p + 1;
      while (k < s.length && isEmojiNameChar(s.charCodeAt(k))) k++;
      return k > p + 1 && s[k] === ':' ? k + 1 - p : 0;
    }
    default:
      return 0;
  }
}

interface Cursors {
  tick: Cursor;
  star3: Cursor;
  star2: Cursor;
  star1: Cursor;
  under2: Cursor;
  under1: Cursor;
  tilde2: Cursor;
  bar2: Cursor;
  gt: Cursor;
  rbracket: Cursor;
  rparen: Cursor;
}

function cursors(s: string): Cursors {
  return {
    tick: new Cursor(s, '`'),
    star3: new Cursor(s, '***'),
    star2: new Cursor(s, '**'),
    star1: new Cursor(s, '*'),
    under2: new Cursor(s, '__', (j) => !wordAt(s, j + 2)),
    under1: new Cursor(s, '_', (j) => !wordAt(s, j + 1)),
    tilde2: new Cursor(s, '~~'),
    bar2: new Cursor(s, '||'),
    gt: new Cursor(s, '>'),
    rbracket: new Cursor(s, ']'),
    rparen: new Cursor(s, ')'),
  };
}

const TOKEN_START = /[`*_~|<@[h:]/g;
const LINK = /^\[([^\]]+)\]\((https?:\/\/[^)]+)\)$/;
const EMOJI = /^:([a-z0-9_]+):$/;
const TIMESTAMP = /^<t:(\d+):([RrDdFfTt])>$/;
const TRAILING_PUNCT = /[.,;:!?'"]+$/;

function count(s: string, ch: string): number {
  let n = 0;
  for (let i = s.indexOf(ch); i >= 0; i = s.indexOf(ch, i + 1)) n++;
  return n;
}

/** Starts and ends with `mark`, with something between the two. */
function both(tok: string, mark: string): boolean {
  return tok.length > 2 * mark.length && tok.startsWith(mark) && tok.endsWith(mark);
}

/** A matched token drawn from its own text. */
function draw(tok: string, out: Inline[]): void {
  if (both(tok, '`')) return void out.push({ t: 'code', v: tok.slice(1, -1) });
  if (both(tok, '***')) return void out.push({ t: 'bolditalic', v: tok.slice(3, -3) });
  if (both(tok, '**')) return void out.push({ t: 'bold', v: tok.slice(2, -2) });
  if (both(tok, '__')) return void out.push({ t: 'underline', v: tok.slice(2, -2) });
  if (both(tok, '*') || both(tok, '_')) return void out.push({ t: 'italic', v: tok.slice(1, -1) });
  if (both(tok, '~~')) return void out.push({ t: 'strike', v: tok.slice(2, -2) });
  if (both(tok, '||')) return void out.push({ t: 'spoiler', v: tok.slice(2, -2) });
  if (tok === '@everyone' || tok === '@here') return void out.push({ t: 'everyone', v: tok });
  if (tok.startsWith('<@')) return void out.push({ t: 'mention', v: tok });
  if (tok.startsWith('@') && tok.length > 1) return void out.push({ t: 'mention', v: tok });
  if (tok.startsWith('<t:')) {
    const m = TIMESTAMP.exec(tok);
    if (m) return void out.push({ t: 'timestamp', raw: tok, seconds: m[1]!, style: m[2] as TimestampStyle });
    return text(tok, out);
  }
  if (tok.startsWith('[')) {
    const m = LINK.exec(tok);
    if (m) return void out.push({ t: 'link', text: m[1]!, href: m[2]! });
    return text(tok, out);
  }
  if (tok.startsWith('http')) return address(tok, out);
  const e = EMOJI.exec(tok);
  if (e) return void out.push({ t: 'emoji', name: e[1]!, raw: tok });
  text(tok, out);
}

function address(tok: string, out: Inline[]): void {
  let url = tok;
  let after = '';
  const punct = TRAILING_PUNCT.exec(url);
  if (punct) {
    after = punct[0];
    url = url.slice(0, punct.index);
  }
  const opens = count(url, '(');
  let closes = count(url, ')');
  while (url.endsWith(')') && opens < closes) {
    url = url.slice(0, -1);
    after = ')' + after;
    closes--;
  }
  // Only the scheme left: nothing to point at.
  if (url === 'http://' || url === 'https://') return text(tok, out);
  out.push({ t: 'link', text: url, href: url });
  if (after) text(after, out);
}

function text(v: string, out: Inline[]): void {
  if (!v) return;
  const last = out[out.length - 1];
  if (last && last.t === 'text') last.v += v;
  else out.push({ t: 'text', v });
}

/** Calls `token` for each matched span of one line, left to right. */
function scan(line: string, token: (start: number, end: number) => void): void {
  const cur = cursors(line);
  const re = new RegExp(TOKEN_START.source, 'g');
  let p = 0;
  while (p < line.length) {
    re.lastIndex = p;
    const m = re.exec(line);
    if (!m) break;
    p = m.index;
    const len = matchAt(line, p, cur);
    if (len === 0) {
      p++;
      continue;
    }
    token(p, p + len);
    p += len;
  }
}

/** The spans [start, end) that the inline pass takes as tokens. */
export function tokenSpans(line: string): [number, number][] {
  const spans: [number, number][] = [];
  scan(line, (a, b) => spans.push([a, b]));
  return spans;
}

/** The inline pass over one line. */
export function parseInline(line: string): Inline[] {
  const out: Inline[] = [];
  let plainFrom = 0;
  scan(line, (a, b) => {
    text(line.slice(plainFrom, a), out);
    draw(line.slice(a, b), out);
    plainFrom = b;
  });
  text(line.slice(plainFrom), out);
  return out;
}
