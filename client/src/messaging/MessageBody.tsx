import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Markdown, type EmojiMap } from './markdown/render';
import { InlineMedia } from './media/InlineMedia';
import { LinkPreview } from './preview/LinkPreview';
import { previewAddress } from './preview/preview.pure';
import { useRichContent } from './markdown/context';

interface BoundaryProps {
  content: string | null | undefined;
  children: ReactNode;
}

/** One message that cannot be drawn shows its text as written; the channel goes on. */
export class MessageBodyBoundary extends Component<BoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[markdown] message failed to render', error, info.componentStack);
  }

  override componentDidUpdate(prev: BoundaryProps): void {
    if (this.state.failed && prev.content !== this.props.content) this.setState({ failed: false });
  }

  override render(): ReactNode {
    if (this.state.failed) {
      return (
        <div className="lw-markdown" data-render-failed="" style={{ whiteSpace: 'pre-wrap' }}>
          {this.props.content}
        </div>
      );
    }
    return this.props.children;
  }
}

export interface MessageBodyProps {
  content: string | null | undefined;
  emoji?: EmojiMap;
  /** Forum posts and replies show uploaded media in place. */
  inlineMedia?: boolean;
  /** The link preview card under the text (a user setting). */
  linkPreview?: boolean;
}

export function MessageBody({ content, emoji, inlineMedia, linkPreview }: MessageBodyProps) {
  const { fetchPreview } = useRichContent();
  const address = linkPreview && fetchPreview ? previewAddress(content) : null;
  return (
    <MessageBodyBoundary content={content}>
      {inlineMedia ? <InlineMedia content={content} /> : <Markdown content={content} emoji={emoji} />}
      {address && fetchPreview && <LinkPreview address={address} fetchPreview={fetchPreview} />}
    </MessageBodyBoundary>
  );
}
