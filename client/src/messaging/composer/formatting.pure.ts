// Markdown formatting applied to the text area's selection.

export interface Edit {
  text: string;
  selectionStart: number;
  selectionEnd: number;
}

const PLACEHOLDER = 'texte';

/** Surrounds the selection (or "texte") with `before`/`after` and selects what was wrapped. */
export function wrapSelection(text: string, start: number, end: number, before: string, after = before): Edit {
  const inner = start === end ? PLACEHOLDER : text.slice(start, end);
  const out = text.slice(0, start) + before + inner + after + text.slice(end);
  return { text: out, selectionStart: start + before.length, selectionEnd: start + before.length + inner.length };
}

export const codeBlock = (text: string, start: number, end: number): Edit => wrapSelection(text, start, end, '```\n', '\n```');
export const quote = (text: string, start: number, end: number): Edit => wrapSelection(text, start, end, '> ', '');

export const LINK_PREFILL = 'https://';

/** The link written over the remembered selection, or null when no address was typed. */
export function insertLink(text: string, start: number, end: number, address: string): Edit | null {
  const url = address.trim();
  if (url === '' || url === LINK_PREFILL) return null;
  const label = start === end ? PLACEHOLDER : text.slice(start, end);
  const link = `[${label}](${url})`;
  const out = text.slice(0, start) + link + text.slice(end);
  return { text: out, selectionStart: start + link.length, selectionEnd: start + link.length };
}

/** Inserts at the caret (or over the selection); the caret goes after. */
export function insertAt(text: string, start: number, end: number, insert: string): Edit {
  const caret = start + insert.length;
  return { text: text.slice(0, start) + insert + text.slice(end), selectionStart: caret, selectionEnd: caret };
}
