// Finds the gateway message and permission flag names that the programs write as string
// literals (or, in TypeScript, as upper-case object keys), and reports those the catalogue lacks.
//
// A literal is a candidate when its whole text is an upper-case name:
//   - with an underscore (MESSAGE_CREATE): reported when unknown and it shares its first word
//     with a known name (MESSAGE_CREAT), or is within two edits of one (MESAGE_CREATE), or
//     stands where a message type goes (see TYPE_CONTEXTS);
//   - a single word of four letters or more (HEARTBEAT): reported when unknown and it stands
//     where a message type goes, or is within one or two edits of a known single-word name.
// Names listed in EXCLUSIONS are never reported; each entry says why.

/** Upper-case texts that are not protocol names, though they look like them. */
export const EXCLUSIONS = [
  {
    pattern: /^(?:LW|LUMENWICK|VITE|QT|QTWEBENGINE\w*|XDG|WEBVIEW2|NODE)_/,
    reason: 'environment variables and build settings of the project, Vite, Qt, the desktop and Node',
  },
  {
    names: [
      'ERR_BAD_OPTION_VALUE', 'ERR_BAD_OPTION', 'ECONNABORTED', 'ETIMEDOUT', 'ECONNREFUSED', 'ERR_NETWORK',
      'ERR_FR_TOO_MANY_REDIRECTS', 'ERR_DEPRECATED', 'ERR_BAD_RESPONSE', 'ERR_BAD_REQUEST', 'ERR_CANCELED',
      'ERR_NOT_SUPPORT', 'ERR_INVALID_URL', 'ERR_FORM_DATA_DEPTH_EXCEEDED',
    ],
    reason: 'axios error codes',
  },
  {
    names: ['MEMBER_KICK', 'MEMBER_BAN', 'MESSAGE_PIN', 'MESSAGE_UNPIN'],
    reason: 'moderation journal actions: a vocabulary of its own, whose other names happen to be event names',
  },
  { names: ['GET', 'HEAD', 'POST', 'PUT', 'PATCH', 'DELETE', 'OPTIONS'], reason: 'HTTP methods, compared in request switches' },
  { names: ['SERVER_URL'], reason: 'the exported name of the service origin setting' },
];

// Code just before a literal that means "this is a message type".
const TYPE_CONTEXTS = [
  /\.on\(\s*$/, // gateway.on('X', …)
  /\btype\s*(?:===?|!==?|:)\s*$/, // { type: 'X' }, msg.type === 'X', type == "X"
  /["']type["']\s*(?:,|:|\]\s*=)\s*$/, // {"type", "X"}, "type": "X", j["type"] = "X"
  /\b(?:publish\w*|make_frame)\([^;]*$/, // publish(…, "X", …), make_frame("X", …)
  /\bcase\s*$/, // case 'X':
];

const UPPER = /^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*$/;
const SINGLE_WORD_MIN = 4; // shorter capitals are letters, units and tags, never messages

export function exclusionFor(name) {
  return EXCLUSIONS.find((e) => (e.names ? e.names.includes(name) : e.pattern.test(name))) ?? null;
}

export function editDistance(a, b) {
  if (Math.abs(a.length - b.length) > 2) return 3;
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const cur = [i];
    for (let j = 1; j <= b.length; j++)
      cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = cur;
  }
  return prev[b.length];
}

const JS_REGEX_AFTER = new Set([...'(,=:[!&|?{};+-*%<>~^']);
const JS_REGEX_KEYWORDS = /\b(?:return|typeof|case|do|else|in|of|void|yield|await|delete|throw|new)$/;

/**
 * The string literals of a source text, with their line and the code that precedes them, and in
 * TypeScript the upper-case object keys (marked `key`). `lang` is "ts" (TypeScript and
 * JavaScript) or "cpp". Strings other than templates end at the line's end, so a stray quote (an
 * apostrophe in JSX text) costs at most one line.
 */
export function extractLiterals(text, lang) {
  const js = lang === 'ts';
  const out = [];
  let code = ''; // what precedes, with literals kept and comments dropped
  let line = 1;
  let i = 0;
  const n = text.length;
  const templates = []; // brace depth at each open `${`
  let depth = 0;

  const record = (value, startLine, key = false) => {
    out.push({ value, line: startLine, before: code.slice(-120), ...(key && { key }) });
    code += key ? value : JSON.stringify(value);
  };
  const lastSignificant = () => code.trimEnd().slice(-1);

  // A template body from i (just after ` or, for a continuation, the } of `${…}`); returns when
  // it closes or opens `${`. Only a template without any expression is one literal.
  const templateBody = (continuation) => {
    const startLine = line;
    let value = '';
    const plain = !continuation;
    while (i < n) {
      const c = text[i];
      if (c === '\\') {
        value += text.slice(i, i + 2);
        i += 2;
        continue;
      }
      if (c === '`') {
        i++;
        if (plain) record(value, startLine);
        else code += '``';
        return;
      }
      if (c === '$' && text[i + 1] === '{') {
        i += 2;
        templates.push(depth);
        code += '`${';
        return;
      }
      if (c === '\n') line++;
      value += c;
      i++;
    }
  };

  while (i < n) {
    if (code.length > 4096) code = code.slice(-256);
    const c = text[i];
    const next = text[i + 1];
    if (c === '\n') {
      line++;
      code += c;
      i++;
    } else if (c === '/' && next === '/') {
      while (i < n && text[i] !== '\n') i++;
    } else if (c === '/' && next === '*') {
      const end = text.indexOf('*/', i + 2);
      const stop = end < 0 ? n : end + 2;
      for (let k = i; k < stop; k++) if (text[k] === '\n') line++;
      code += ' ';
      i = stop;
    } else if (js && c === '`') {
      i++;
      templateBody(false);
    } else if (js && c === '}' && templates.length && templates[templates.length - 1] === depth) {
      templates.pop();
      i++;
      templateBody(true);
    } else if (js && c === '/' && (JS_REGEX_AFTER.has(lastSignificant()) || lastSignificant() === '' ||
               JS_REGEX_KEYWORDS.test(code.trimEnd()))) {
      // A regular expression literal: skipped whole, classes included.
      let k = i + 1;
      let inClass = false;
      while (k < n && text[k] !== '\n') {
        if (text[k] === '\\') k++;
        else if (text[k] === '[') inClass = true;
        else if (text[k] === ']') inClass = false;
        else if (text[k] === '/' && !inClass) break;
        k++;
      }
      if (k < n && text[k] === '/') {
        i = k + 1;
        while (i < n && /[a-z]/.test(text[i])) i++;
        code += '/re/';
      } else {
        code += c;
        i++;
      }
    } else if (!js && c === '"' && /(?:^|[^A-Za-z0-9_])(?:u8|u|U|L)?R$/.test(text.slice(Math.max(0, i - 3), i))) {
      // A C++ raw string: R"delim( … )delim".
      const open = text.indexOf('(', i);
      const delim = text.slice(i + 1, open);
      const close = text.indexOf(`)${delim}"`, open);
      const stop = close < 0 ? n : close + delim.length + 2;
      for (let k = i; k < stop; k++) if (text[k] === '\n') line++;
      code += '""';
      i = stop;
    } else if (c === '"' || c === "'") {
      // In C++ a quote after a digit or letter is a digit separator (1'000), not a literal.
      if (!js && c === "'" && /[A-Za-z0-9_]/.test(text[i - 1] ?? '')) {
        i++;
        continue;
      }
      let k = i + 1;
      let value = '';
      while (k < n && text[k] !== c && text[k] !== '\n') {
        if (text[k] === '\\') {
          value += text.slice(k, k + 2);
          k += 2;
        } else value += text[k++];
      }
      if (k < n && text[k] === c) {
        if (js || c === '"') record(value, line);
        else code += "''";
        i = k + 1;
      } else {
        code += c;
        i++;
      }
    } else if (js && /[A-Za-z_$]/.test(c) && !/[A-Za-z0-9_$]/.test(text[i - 1] ?? '')) {
      // An identifier; an upper-case one used as an object key (after "{" or "," and before ":")
      // names something as a literal would, as in a table of handlers by event type.
      const word = /^[A-Za-z0-9_$]+/.exec(text.slice(i, i + 200))[0];
      const after = /^\s*:(?!:)/.test(text.slice(i + word.length, i + word.length + 40));
      if (after && UPPER.test(word) && /[{,]$/.test(code.trimEnd())) record(word, line, true);
      else code += word;
      i += word.length;
    } else {
      if (js && c === '{') depth++;
      if (js && c === '}') depth--;
      code += c;
      i++;
    }
  }
  return out;
}

function firstWord(name) {
  const cut = name.indexOf('_');
  return cut < 0 ? null : name.slice(0, cut);
}

/** Builds the test for one catalogue: given a literal, the reason to report it, or null. */
export function makeClassifier(known) {
  const multi = [...known].filter((k) => k.includes('_'));
  const single = [...known].filter((k) => !k.includes('_'));
  const firstWords = new Set(multi.map(firstWord));
  const near = (name, list, max) => list.some((k) => editDistance(name, k) <= max);

  return ({ value, before }) => {
    if (!UPPER.test(value) || known.has(value) || exclusionFor(value)) return null;
    const inTypeContext = TYPE_CONTEXTS.some((re) => re.test(before));
    if (value.includes('_')) {
      if (inTypeContext) return 'used as a message type';
      if (firstWords.has(firstWord(value))) return `begins like ${firstWord(value)}_… names`;
      if (value.length >= 6 && near(value, multi, 2)) return 'close to a known name';
      return null;
    }
    if (value.length < SINGLE_WORD_MIN) return null;
    if (inTypeContext) return 'used as a message type';
    if (near(value, single, value.length < 7 ? 1 : 2)) return 'close to a known name';
    return null;
  };
}

export function languageOf(path) {
  if (/\.(?:[cm]?[jt]sx?)$/.test(path)) return 'ts';
  if (/\.(?:c|cc|cpp|cxx|h|hh|hpp|hxx|ipp)$/.test(path)) return 'cpp';
  return null;
}

/** Reports of one source text: { line, name, why }. */
export function scanText(text, lang, classify) {
  const reports = [];
  for (const lit of extractLiterals(text, lang)) {
    const why = classify(lit);
    if (why) reports.push({ line: lit.line, name: lit.value, why });
  }
  return reports;
}
