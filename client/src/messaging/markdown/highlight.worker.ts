// Highlights code blocks off the page's thread, one request at a time.
import { highlightBlock } from './highlight.engine';
import type { HighlightRequest, HighlightReply } from './highlighter';

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<HighlightRequest>) => void) | null;
  postMessage(message: HighlightReply): void;
};

scope.onmessage = (e) => {
  const { id, code, lang } = e.data;
  scope.postMessage({ t: 'result', id, result: highlightBlock(code, lang) });
};
// The page times each request from here: loading this script is not the request's cost.
scope.postMessage({ t: 'ready' });
