import { memo, useMemo, type ReactNode } from 'react';
import { parseBlocks, type Block, type Inline } from './parse.pure';
import { emojiAddress, emojiSource, type EmojiMap } from './emoji.pure';
import { useRichContent } from './context';
import { Spoiler } from './Spoiler';
import { Timestamp } from './Timestamp';
import { CodeBlock } from './CodeBlock';
import styles from './markdown.module.css';

export type { EmojiMap } from './emoji.pure';

/** Name → the image to load, or null to leave the token as text. */
type EmojiLookup = (name: string) => string | null;

function emojiLookup(map: EmojiMap | undefined, serviceOrigin: string): EmojiLookup {
  const seen = new Map<string, string | null>();
  return (name) => {
    let src = seen.get(name);
    if (src === undefined) {
      src = emojiSource(emojiAddress(map, name), serviceOrigin);
      seen.set(name, src);
    }
    return src;
  };
}

export function ExternalLink({ href, children, className }: { href: string; children: ReactNode; className?: string }) {
  return (
    <a href={href} target="_blank" rel="noreferrer noopener" className={className ?? styles.link}>
      {children}
    </a>
  );
}

function renderInline(node: Inline, key: number, emoji: EmojiLookup): ReactNode {
  switch (node.t) {
    case 'text':
      return node.v;
    case 'code':
      return (
        <code key={key} className={styles.inlineCode}>
          {node.v}
        </code>
      );
    case 'bolditalic':
      return (
        <strong key={key}>
          <em>{node.v}</em>
        </strong>
      );
    case 'bold':
      return <strong key={key}>{node.v}</strong>;
    case 'italic':
      return <em key={key}>{node.v}</em>;
    case 'underline':
      return <u key={key}>{node.v}</u>;
    case 'strike':
      return <s key={key}>{node.v}</s>;
    case 'spoiler':
      return <Spoiler key={key} text={node.v} />;
    case 'everyone':
      return (
        <span key={key} className={`${styles.mention} ${styles.everyone}`} data-mention="everyone">
          {node.v}
        </span>
      );
    case 'mention':
      return (
        <span key={key} className={styles.mention} data-mention="user">
          {node.v}
        </span>
      );
    case 'timestamp':
      return <Timestamp key={key} raw={node.raw} seconds={node.seconds} style={node.style} />;
    case 'link':
      return (
        <ExternalLink key={key} href={node.href}>
          {node.text}
        </ExternalLink>
      );
    case 'emoji': {
      const src = emoji(node.name);
      if (!src) return node.raw;
      return <img key={key} className={styles.emoji} src={src} alt={node.name} title={node.raw} width={20} height={20} draggable={false} />;
    }
  }
}

function inlines(nodes: Inline[], emoji: EmojiLookup): ReactNode[] {
  return nodes.map((n, i) => renderInline(n, i, emoji));
}

function renderBlock(b: Block, key: number, emoji: EmojiLookup): ReactNode {
  switch (b.t) {
    case 'codeblock':
      return <CodeBlock key={key} lang={b.lang} code={b.code} />;
    case 'quote':
      return (
        <blockquote key={key} className={styles.quote}>
          {inlines(b.inl, emoji)}
        </blockquote>
      );
    case 'heading': {
      const H = b.level === 1 ? 'h1' : b.level === 2 ? 'h2' : 'h3';
      return (
        <H key={key} className={styles.heading}>
          {inlines(b.inl, emoji)}
        </H>
      );
    }
    case 'ul':
      return (
        <ul key={key} className={styles.list}>
          {b.items.map((it, i) => (
            <li key={i}>{inlines(it, emoji)}</li>
          ))}
        </ul>
      );
    case 'ol':
      return (
        <ol key={key} className={styles.list}>
          {b.items.map((it, i) => (
            <li key={i}>{inlines(it, emoji)}</li>
          ))}
        </ol>
      );
    case 'br':
      return <br key={key} />;
    case 'line':
      return (
        <div key={key} className={styles.line}>
          {inlines(b.inl, emoji)}
        </div>
      );
  }
}

export interface MarkdownProps {
  content: string | null | undefined;
  emoji?: EmojiMap;
}

/** A message's text drawn from the dialect; user text only ever becomes React text. */
export const Markdown = memo(function Markdown({ content, emoji }: MarkdownProps) {
  const { serviceOrigin } = useRichContent();
  // In a browser the service is the page's own origin.
  const origin = serviceOrigin || window.location.origin;
  const blocks = useMemo(() => parseBlocks(content), [content]);
  const lookup = useMemo(() => emojiLookup(emoji, origin), [emoji, origin]);
  if (blocks.length === 0) return null;
  return <div className={`lw-markdown ${styles.root}`}>{blocks.map((b, i) => renderBlock(b, i, lookup))}</div>;
});
