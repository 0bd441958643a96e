// The composer's tool buttons and the one tool open above it: pickers, quick replies, the
// scheduler, the ephemeral menu (independent of the others) and the voice recorder.
import { CalendarClock, Film, MessageSquareText, Mic, Smile } from 'lucide-react';
import type { ReactNode } from 'react';
import { EmojiPicker } from './pickers/EmojiPicker';
import { GifPicker } from './pickers/GifPicker';
import { QuickReplies } from './pickers/QuickReplies';
import { StickerPicker } from './pickers/StickerPicker';
import styles from './composer.module.css';
import type { PostTarget } from './tools/api';
import { EphemeralMenu } from './tools/EphemeralMenu';
import { Scheduler } from './tools/Scheduler';
import { VoiceRecorder } from './tools/VoiceRecorder';

export type ToolKind = 'emoji' | 'gif' | 'sticker' | 'quick' | 'schedule';

export interface ComposerToolsProps {
  serverId: string;
  channelId: string;
  narrow: boolean;
  tool: ToolKind | null;
  onTool(tool: ToolKind | null): void;
  lifetime: number | null;
  onLifetime(seconds: number | null): void;
  /** Emoji and quick replies go into the text at the caret. */
  onInsert(text: string): void;
  /** GIFs and stickers are sent at once. */
  onSendNow(text: string): void;
  /** The trimmed text, for the scheduler. */
  text: string;
  onScheduled(): void;
}

function ToolButton(props: { kind: ToolKind; label: string; open: ToolKind | null; onTool(tool: ToolKind | null): void; children: ReactNode }) {
  const open = props.open === props.kind;
  return (
    <button
      type="button"
      className={open ? `${styles.iconButton} ${styles.iconButtonOn}` : styles.iconButton}
      aria-label={props.label}
      title={props.label}
      aria-expanded={open}
      aria-haspopup="dialog"
      onClick={() => props.onTool(open ? null : props.kind)}
    >
      {props.children}
    </button>
  );
}

/** The buttons, for the composer's row. */
export function ToolButtons(p: ComposerToolsProps & { onRecord(): void }) {
  const wide = !p.narrow;
  return (
    <div className={styles.tools}>
      <ToolButton kind="emoji" label="Emoji" open={p.tool} onTool={p.onTool}>
        <Smile size={18} aria-hidden />
      </ToolButton>
      <ToolButton kind="gif" label="GIF" open={p.tool} onTool={p.onTool}>
        <Film size={18} aria-hidden />
      </ToolButton>
      {wide && (
        <ToolButton kind="sticker" label="Stickers" open={p.tool} onTool={p.onTool}>
          <span aria-hidden className={styles.toolEmoji}>
            🎭
          </span>
        </ToolButton>
      )}
      {wide && (
        <ToolButton kind="quick" label="Réponses rapides" open={p.tool} onTool={p.onTool}>
          <MessageSquareText size={18} aria-hidden />
        </ToolButton>
      )}
      {wide && p.serverId !== '' && (
        <ToolButton kind="schedule" label="Programmer un message" open={p.tool} onTool={p.onTool}>
          <CalendarClock size={18} aria-hidden />
        </ToolButton>
      )}
      {wide && <EphemeralMenu value={p.lifetime} onChange={p.onLifetime} />}
      <button type="button" className={styles.iconButton} aria-label="Enregistrer un message vocal" title="Message vocal" onClick={p.onRecord}>
        <Mic size={18} aria-hidden />
      </button>
    </div>
  );
}

/** The open tool, drawn above the composer. */
export function ToolPanel(p: ComposerToolsProps) {
  const close = () => p.onTool(null);
  const pick = (send: boolean) => (text: string) => {
    close();
    if (send) p.onSendNow(text);
    else p.onInsert(text);
  };
  let panel: ReactNode = null;
  switch (p.tool) {
    case 'emoji':
      panel = <EmojiPicker serverId={p.serverId} onPick={pick(false)} onClose={close} />;
      break;
    case 'gif':
      panel = <GifPicker onPick={pick(true)} onClose={close} />;
      break;
    case 'sticker':
      panel = <StickerPicker serverId={p.serverId} onPick={pick(true)} onClose={close} />;
      break;
    case 'quick':
      panel = <QuickReplies onPick={pick(false)} onClose={close} />;
      break;
    case 'schedule':
      panel = <Scheduler serverId={p.serverId} channelId={p.channelId} text={p.text} onScheduled={p.onScheduled} onClose={close} />;
      break;
    default:
      return null;
  }
  return <div className={styles.toolPanel}>{panel}</div>;
}

export function Recorder(props: { target: PostTarget; onClose(): void }) {
  return (
    <div className={styles.recorder}>
      <VoiceRecorder target={props.target} onClose={props.onClose} />
    </div>
  );
}
