// The renderer that every message list uses, and its plain-text form.
export { Markdown, ExternalLink, type EmojiMap, type MarkdownProps } from './render';
export { stripMarkdown } from './strip.pure';
// Reaction chips draw the same custom emoji: only addresses on the service may become images.
export { emojiSource } from './emoji.pure';
export { RichContentContext, useRichContent, type RichContentEnv } from './context';
export { MessageBody, MessageBodyBoundary, type MessageBodyProps } from '../MessageBody';
export { InlineMedia } from '../media/InlineMedia';
export { Lightbox } from '../media/Lightbox';
export { LinkPreview } from '../preview/LinkPreview';
export { ogPath, previewAddress, type FetchPreview, type OgPreview } from '../preview/preview.pure';
