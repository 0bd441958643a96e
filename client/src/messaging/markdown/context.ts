import { createContext, useContext } from 'react';
import type { FetchPreview } from '../preview/preview.pure';
import type { Highlighter } from './highlighter';

/** What rich content needs from the rest of the client, handed in so it stays testable. */
export interface RichContentEnv {
  /** The service origin in desktop mode ("" in a browser, where uploads share the page's origin). */
  serviceOrigin: string;
  /** Asks the server for a link preview; without it no preview card is drawn. */
  fetchPreview?: FetchPreview;
  /** Opens the image viewer; the plain lightbox is used when absent. */
  openImageViewer?: (urls: string[], start: number) => void;
  now?: () => number;
  /** Highlights code blocks; the page's shared one when absent. */
  highlighter?: Highlighter;
}

export const RichContentContext = createContext<RichContentEnv>({ serviceOrigin: '' });

export function useRichContent(): RichContentEnv {
  return useContext(RichContentContext);
}
