// The channel's writing area. Its screen posts: `onSend` gets the text, the reply target, the
// attachments (each {file, ttlHours}; post them with `attachmentsForm` and `uploadAttachments`)
// and the lifetime. Voice messages alone are posted from here, to `postTarget` (by default the
// channel, or the conversation when there is no server). Other screens put "@name " in with `insertMention` (the window event
// "lumenwick:insert-mention", detail {username}); the timeline's "Modifier" opens the edit mode
// with `requestEdit`.
import { useQuery } from '@tanstack/react-query';
import { Paperclip, SendHorizontal, X } from 'lucide-react';
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { toast } from 'sonner';
import { systemClock } from '@/foundation/clock';
import { serverQuery } from '@/foundation/servers/queries';
import { useDraftStore, useFoundationStores } from '@/foundation/stores';
import { AttachmentTray } from './AttachmentTray';
import { prepareFiles, releasePreview, type ComposerAttachment } from './attachments';
import { CompletionPanel, optionId, type CompletionLists } from './CompletionPanel';
import { Recorder, ToolButtons, ToolPanel, type ToolKind } from './ComposerTools';
import { KEY_PRIORITY, channelEntries, commandEntries, detectCompletions, emojiEntries, emojiInsertion, replaceToken, type CompletionKind } from './completion.pure';
import styles from './composer.module.css';
import { useEditTarget } from './editTarget';
import { FormatToolbar, LinkField, type FormatAction } from './FormatToolbar';
import { LINK_PREFILL, codeBlock, insertAt, insertLink, quote, wrapSelection, type Edit } from './formatting.pure';
import { MAX_MESSAGE_LENGTH, MAX_TEXT_HEIGHT_PX, counterOf, tooLongText } from './limits.pure';
import { EDIT_MESSAGE_EVENT, INSERT_MENTION_EVENT, type EditMessageDetail, type InsertMentionDetail } from './mentionBridge';
import { botCommandsQuery, customEmojisQuery, userSearchQuery } from './queries';
import { runSlashCommand } from './slashCommands.pure';
import type { PostTarget } from './tools/api';
import { TypingNotifier } from './typing.pure';
import { useFileSources } from './useFileSources';

const OVERLAY_SELECTOR = '[role="dialog"], [role="alertdialog"], [role="menu"], dialog[open]';

export interface ReplyTarget {
  id: string;
  author_username: string;
  content: string | null;
}

export interface ComposerProps {
  channelId: string;
  /** Empty in a direct conversation. */
  serverId: string;
  placeholder?: string;
  onSend(text: string, replyToId: string | null, attachments: ComposerAttachment[] | undefined, lifetimeSeconds: number | undefined): void;
  onEdit?(messageId: string, text: string): void;
  replyTo?: ReplyTarget | null;
  onCancelReply?(): void;
  sending?: boolean;
  /** Where a voice message is posted; a group conversation gives its own. */
  postTarget?: PostTarget;
}

const NARROW = '(max-width: 767px)';
const media = (query: string) => (typeof window.matchMedia === 'function' ? window.matchMedia(query) : null);
const finePointer = () => media('(pointer: fine)')?.matches ?? false;

function useNarrow(): boolean {
  return useSyncExternalStore(
    (onChange) => {
      const list = media(NARROW);
      list?.addEventListener('change', onChange);
      return () => list?.removeEventListener('change', onChange);
    },
    () => media(NARROW)?.matches ?? false,
  );
}

const isTextField = (el: Element | null) => !!el && el.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null;

/** The writing area under a timeline: text with its draft, completion, formatting, attachments, editing. */
export function Composer({
  channelId,
  serverId,
  placeholder = 'Envoyer un message...',
  onSend,
  onEdit,
  replyTo = null,
  onCancelReply,
  sending = false,
  postTarget,
}: ComposerProps) {
  const { drafts, gateway } = useFoundationStores();
  const storedDraft = useDraftStore((s) => s.drafts[channelId]);
  const [shownChannel, setShownChannel] = useState(channelId);
  const [seenDraft, setSeenDraft] = useState(storedDraft);
  const [text, setText] = useState(() => storedDraft ?? '');
  const [caret, setCaret] = useState(() => (storedDraft ?? '').length);
  const [editing, setEditing] = useState<string | null>(null);
  const [attachments, setAttachments] = useState<ComposerAttachment[]>([]);
  const [dismissed, setDismissed] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [link, setLink] = useState<{ start: number; end: number; value: string } | null>(null);
  const [dropHere, setDropHere] = useState(false);
  const [tool, setTool] = useState<ToolKind | null>(null);
  const [lifetime, setLifetime] = useState<number | null>(null);
  const [recording, setRecording] = useState(false);
  const narrow = useNarrow();
  const listId = useId();

  const area = useRef<HTMLTextAreaElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const pendingSelection = useRef<[number, number] | null>(null);
  const [typing] = useState(() => new TypingNotifier((id) => gateway.getState().send({ type: 'TYPING_START', channel_id: id }), systemClock));
  const editTarget = useEditTarget(channelId);

  // A new channel: its own draft, no edit, no files. A stored draft that changes while the text is
  // empty is taken (a failed send's text comes back this way).
  if (shownChannel !== channelId) {
    const draft = storedDraft ?? '';
    setShownChannel(channelId);
    setSeenDraft(storedDraft);
    setText(draft);
    setCaret(draft.length);
    setEditing(null);
    setAttachments([]);
    setLink(null);
    setDismissed(false);
    setTool(null);
    setLifetime(null);
    setRecording(false);
  } else if (seenDraft !== storedDraft) {
    setSeenDraft(storedDraft);
    if (text === '' && storedDraft && editing === null) {
      setText(storedDraft);
      setCaret(storedDraft.length);
    }
  }

  // What leaving the channel (or unmounting) must undo, read after the last commit.
  const latest = useRef({ channelId, editing, attachments });
  useEffect(() => {
    latest.current = { channelId, editing, attachments };
  });
  useEffect(() => {
    typing.reset();
    // The deferred focus never takes the focus from what the person moved it to meanwhile, nor
    // from an open menu or dialog.
    const before = document.activeElement;
    const timer = finePointer()
      ? window.setTimeout(() => {
          if (document.activeElement !== before && document.activeElement !== document.body) return;
          if (document.querySelector(OVERLAY_SELECTOR)) return;
          area.current?.focus();
        }, 50)
      : undefined;
    return () => {
      window.clearTimeout(timer);
      const left = latest.current;
      if (left.editing !== null) drafts.getState().clearDraft(left.channelId);
      left.attachments.forEach(releasePreview);
    };
  }, [channelId, drafts, typing]);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, MAX_TEXT_HEIGHT_PX)}px`;
    const selection = pendingSelection.current;
    if (selection) {
      pendingSelection.current = null;
      el.setSelectionRange(selection[0], selection[1]);
    }
  }, [text]);

  const focus = () => area.current?.focus();

  const changeText = useCallback(
    (next: string, selection: [number, number], notify = true) => {
      setText(next);
      setCaret(selection[1]);
      setDismissed(false);
      setHighlight(0);
      pendingSelection.current = selection;
      drafts.getState().setDraft(channelId, next);
      if (notify && next !== '') typing.typed(channelId);
    },
    [channelId, drafts, typing],
  );
  const applyEdit = (edit: Edit) => changeText(edit.text, [edit.selectionStart, edit.selectionEnd]);

  // Completion lists.
  const found = useMemo(() => detectCompletions(text, caret), [text, caret]);
  const emojis = useQuery({ ...customEmojisQuery(serverId), enabled: serverId !== '' && found.emoji !== null });
  const bots = useQuery({ ...botCommandsQuery(serverId), enabled: serverId !== '' && found.command !== null });
  const users = useQuery({ ...userSearchQuery(found.mention ?? '', serverId), enabled: !!found.mention });
  const server = useQuery({ ...serverQuery(serverId), enabled: serverId !== '' && found.channel !== null });
  const lists: CompletionLists = useMemo(
    () => ({
      emoji: found.emoji === null ? null : { query: found.emoji, entries: emojiEntries(found.emoji, emojis.data ?? []) },
      command: found.command === null ? null : { query: found.command, entries: commandEntries(found.command, bots.data ?? []) },
      mention: !found.mention ? null : { query: found.mention, entries: users.data ?? [] },
      channel: found.channel === null ? null : { query: found.channel, entries: channelEntries(found.channel, server.data?.channels ?? []) },
    }),
    [found, emojis.data, bots.data, users.data, server.data],
  );
  const active: CompletionKind | null = dismissed ? null : (KEY_PRIORITY.find((k) => (lists[k]?.entries.length ?? 0) > 0) ?? null);
  const activeCount = active ? (lists[active]?.entries.length ?? 0) : 0;

  function choose(kind: CompletionKind, index: number) {
    let insert: { text: string; caret: number } | null = null;
    const emoji = kind === 'emoji' ? lists.emoji?.entries[index] : undefined;
    const user = kind === 'mention' ? lists.mention?.entries[index] : undefined;
    const channel = kind === 'channel' ? lists.channel?.entries[index] : undefined;
    const command = kind === 'command' ? lists.command?.entries[index] : undefined;
    if (emoji) insert = replaceToken(text, caret, ':', emojiInsertion(emoji));
    if (user) insert = replaceToken(text, caret, '@', `@${user.username} `);
    if (channel) insert = replaceToken(text, caret, '#', `#${channel.name} `);
    if (command) {
      const full = `/${command.kind === 'builtin' ? command.name : command.command.name} `;
      insert = { text: full, caret: full.length };
    }
    if (!insert) return;
    changeText(insert.text, [insert.caret, insert.caret]);
    focus();
  }

  // Editing.
  function leaveEditing() {
    setEditing(null);
    changeText('', [0, 0], false);
    drafts.getState().clearDraft(channelId);
  }

  function startEditing(): boolean {
    const target = editTarget();
    if (!target) return false;
    const content = target.content ?? '';
    setEditing(target.id);
    changeText(content, [content.length, content.length], false);
    return true;
  }

  // Sending.
  function clearAfterSend() {
    changeText('', [0, 0], false);
    drafts.getState().clearDraft(channelId);
    setDismissed(true);
  }

  function submit() {
    if (sending) return;
    const t = text.trim();
    if (t.length > MAX_MESSAGE_LENGTH) {
      toast.error(tooLongText(t.length));
      return;
    }
    if (editing !== null) {
      if (t !== '') onEdit?.(editing, t);
      leaveEditing();
      focus();
      return;
    }
    if (t === '' && attachments.length === 0) return;
    const command = runSlashCommand(t);
    if (command) {
      // The files stay in the tray for the next message.
      if (command.kind === 'send') {
        onSend(command.text, replyTo?.id ?? null, undefined, lifetime ?? undefined);
        onCancelReply?.();
      } else {
        setTool('gif');
      }
      clearAfterSend();
      focus();
      return;
    }
    onSend(t, replyTo?.id ?? null, attachments.length > 0 ? attachments : undefined, lifetime ?? undefined);
    attachments.forEach(releasePreview);
    setAttachments([]);
    clearAfterSend();
    if (replyTo) onCancelReply?.();
    focus();
  }

  // Formatting.
  function format(action: FormatAction) {
    const el = area.current;
    const start = el?.selectionStart ?? caret;
    const end = el?.selectionEnd ?? caret;
    if (action === 'link') {
      setLink({ start, end, value: LINK_PREFILL });
      return;
    }
    const edits: Record<Exclude<FormatAction, 'link'>, () => Edit> = {
      bold: () => wrapSelection(text, start, end, '**'),
      italic: () => wrapSelection(text, start, end, '*'),
      strike: () => wrapSelection(text, start, end, '~~'),
      code: () => wrapSelection(text, start, end, '`'),
      block: () => codeBlock(text, start, end),
      quote: () => quote(text, start, end),
    };
    applyEdit(edits[action]());
    focus();
  }

  function applyLink() {
    if (!link) return;
    const edit = insertLink(text, link.start, link.end, link.value);
    setLink(null);
    if (edit) applyEdit(edit);
    focus();
  }

  function onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>) {
    if (e.nativeEvent.isComposing) return;
    if (active) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        setHighlight((h) => Math.max(0, Math.min(activeCount - 1, h + (e.key === 'ArrowDown' ? 1 : -1))));
        return;
      }
      if ((e.key === 'Enter' && !e.shiftKey) || e.key === 'Tab') {
        e.preventDefault();
        choose(active, Math.min(highlight, activeCount - 1));
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        setDismissed(true);
        return;
      }
    }
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl && !e.altKey) {
      const key = e.key.toLowerCase();
      const action: FormatAction | null = e.shiftKey ? (key === 'x' ? 'strike' : null) : key === 'b' ? 'bold' : key === 'i' ? 'italic' : key === 'k' ? 'link' : null;
      if (!e.shiftKey && key === 'u') {
        e.preventDefault();
        const el = e.currentTarget;
        applyEdit(wrapSelection(text, el.selectionStart, el.selectionEnd, '__'));
        return;
      }
      if (action) {
        e.preventDefault();
        format(action);
        return;
      }
    }
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      submit();
      return;
    }
    if (e.key === 'ArrowUp' && text === '' && editing === null && onEdit) {
      if (startEditing()) e.preventDefault();
      return;
    }
    if (e.key === 'Escape' && editing !== null) {
      e.preventDefault();
      leaveEditing();
    }
  }

  // Files.
  const addFiles = useCallback(
    (files: File[]) => {
      const forChannel = channelId;
      void prepareFiles(files).then((ready) => {
        if (latest.current.channelId !== forChannel) {
          ready.forEach(releasePreview);
          return;
        }
        setAttachments((list) => [...list, ...ready]);
      });
    },
    [channelId],
  );
  const windowDrag = useFileSources(root, addFiles);
  const fileInput = useRef<HTMLInputElement>(null);

  function insertAtCaret(inserted: string) {
    const el = area.current;
    const start = el?.selectionStart ?? text.length;
    const end = el?.selectionEnd ?? text.length;
    applyEdit(insertAt(text, start, end, inserted));
    focus();
  }

  // A GIF or a sticker goes at once, as its own message.
  function sendNow(content: string) {
    if (sending) return;
    onSend(content, replyTo?.id ?? null, undefined, lifetime ?? undefined);
    onCancelReply?.();
    focus();
  }

  // "Mentionner" from the members panel.
  useEffect(() => {
    const insert = (e: Event) => {
      const { username } = (e as CustomEvent<InsertMentionDetail>).detail ?? {};
      if (!username) return;
      insertAtCaret(`@${username} `);
    };
    window.addEventListener(INSERT_MENTION_EVENT, insert);
    return () => window.removeEventListener(INSERT_MENTION_EVENT, insert);
  });

  // "Modifier" on a row of this channel.
  useEffect(() => {
    const edit = (e: Event) => {
      const detail = (e as CustomEvent<EditMessageDetail>).detail;
      if (!detail || detail.channelId !== channelId || !onEdit) return;
      setEditing(detail.messageId);
      changeText(detail.content, [detail.content.length, detail.content.length], false);
      focus();
    };
    window.addEventListener(EDIT_MESSAGE_EVENT, edit);
    return () => window.removeEventListener(EDIT_MESSAGE_EVENT, edit);
  });

  // Type to focus.
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || e.key.length !== 1 || e.key === ' ' || e.key === '?' || e.ctrlKey || e.altKey || e.metaKey) return;
      if (!finePointer() || isTextField(document.activeElement)) return;
      if (document.querySelector(OVERLAY_SELECTOR)) return;
      area.current?.focus();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const counter = counterOf(text.length);
  const blank = text.trim() === '';
  const disabled = (blank && attachments.length === 0) || text.length > MAX_MESSAGE_LENGTH || sending;
  const showToolbar = !narrow || !blank;
  const target: PostTarget = postTarget ?? (serverId !== '' ? { kind: 'channel', serverId, channelId } : { kind: 'dm', channelId });
  const tools = {
    serverId,
    channelId,
    narrow,
    tool,
    onTool: setTool,
    lifetime,
    onLifetime: setLifetime,
    onInsert: insertAtCaret,
    onSendNow: sendNow,
    text: text.trim(),
    onScheduled: () => {
      changeText('', [0, 0], false);
      drafts.getState().clearDraft(channelId);
    },
  };

  return (
    <div
      ref={root}
      className={dropHere ? `${styles.composer} ${styles.dropTarget}` : styles.composer}
      onDragEnter={(e) => e.dataTransfer.types.includes('Files') && setDropHere(true)}
      onDragLeave={(e) => {
        if (!root.current?.contains(e.relatedTarget as Node | null)) setDropHere(false);
      }}
      onDrop={() => setDropHere(false)}
    >
      {dropHere && <div className={styles.dropHint}>Déposer les fichiers ici</div>}
      {windowDrag &&
        createPortal(
          <div className={styles.windowOverlay} aria-hidden>
            <div>
              <strong>Déposez vos fichiers ici</strong>
              <span>Ils seront ajoutés en pièces jointes</span>
            </div>
          </div>,
          document.body,
        )}
      <ToolPanel {...tools} />
      {!dismissed && <CompletionPanel lists={lists} active={active} highlight={highlight} listId={listId} onChoose={choose} />}
      {editing !== null && (
        <div className={styles.bar}>
          <span>
            Édition du message <span className={styles.muted}>· Echap pour annuler</span>
          </span>
          <button
            type="button"
            aria-label="Annuler l'édition du message"
            onClick={() => {
              leaveEditing();
              focus();
            }}
          >
            <X size={14} aria-hidden />
          </button>
        </div>
      )}
      {replyTo && (
        <div className={styles.bar}>
          <span className={styles.replyText}>
            Réponse à <strong>{replyTo.author_username}</strong> <span className={styles.muted}>{(replyTo.content ?? '').slice(0, 80)}</span>
          </span>
          <button type="button" aria-label="Annuler la réponse" onClick={() => onCancelReply?.()}>
            <X size={14} aria-hidden />
          </button>
        </div>
      )}
      <AttachmentTray
        attachments={attachments}
        onRemove={(key) =>
          setAttachments((list) => {
            const gone = list.find((a) => a.key === key);
            if (gone) releasePreview(gone);
            return list.filter((a) => a.key !== key);
          })
        }
        onTtl={(key, hours) => setAttachments((list) => list.map((a) => (a.key === key ? { ...a, ttlHours: hours } : a)))}
      />
      {recording && <Recorder target={target} onClose={() => setRecording(false)} />}
      {showToolbar && <FormatToolbar onAction={format} />}
      {link && <LinkField value={link.value} onChange={(value) => setLink({ ...link, value })} onApply={applyLink} onClose={() => (setLink(null), focus())} />}
      <div className={styles.row}>
        <button type="button" className={styles.iconButton} aria-label="Joindre un fichier" title="Joindre un fichier" onClick={() => fileInput.current?.click()}>
          <Paperclip size={18} aria-hidden />
        </button>
        <input
          ref={fileInput}
          type="file"
          multiple
          hidden
          tabIndex={-1}
          aria-hidden
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []);
            e.target.value = '';
            if (files.length > 0) addFiles(files);
          }}
        />
        <textarea
          ref={area}
          className={styles.text}
          rows={1}
          value={text}
          placeholder={placeholder}
          aria-label={placeholder}
          aria-activedescendant={active ? optionId(listId, active, Math.min(highlight, activeCount - 1)) : undefined}
          onChange={(e) => changeText(e.target.value, [e.target.selectionStart, e.target.selectionEnd])}
          onSelect={(e) => setCaret(e.currentTarget.selectionEnd)}
          onKeyDown={onKeyDown}
        />
        <ToolButtons
          {...tools}
          onRecord={() => {
            setTool(null);
            setRecording(true);
          }}
        />
        <button type="button" className={styles.send} disabled={disabled} onClick={submit}>
          <SendHorizontal size={16} aria-hidden />
          Envoyer
        </button>
      </div>
      <div className={styles.counter} aria-live="polite">
        {counter && <span className={styles[counter.tone]}>{counter.text}</span>}
      </div>
    </div>
  );
}
