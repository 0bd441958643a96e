// The list's side of the row actions: which message is edited, which picker, menu or popup is
// open, the translations shown, and what each action does. All of it lives and dies with the list.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { readRecentEmojis } from '@/foundation/prefs/localPrefs';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { copyText } from '@/foundation/ui/copyText';
import { useSaveMessage, useTranslate } from '../actions';
import { EmojiPicker } from '../composer/pickers/EmojiPicker';
import { stripMarkdown } from '../markdown/strip.pure';
import { resolveUpload } from '../media/media.pure';
import { ActionDialogs, type ActionDialog } from './ActionDialogs';
import { actionsFor, type ActionId } from './actions.pure';
import { fetchReactors } from './api';
import type { Message } from './message';
import type { Point, RowActions } from './MessageRow';
import { EmojiBar, MessageMenu, ReactorsPopup, type ReactorsState } from './RowPopups';
import { DOUBLE_CLICK_REACTIONS, REACTION_PALETTE, doubleClickBarPlacement, editToSend, messageLink, quickReactions, shareData, togglesOn } from './rowActions.pure';
import styles from './timeline.module.css';

/** The list's inputs the actions use. */
export interface RowActionInputs {
  serverId: string;
  channelId: string;
  canManageMessages: boolean;
  onDeleteMessage(message: Message): void;
  onEditMessage(message: Message, content: string): void;
  onAddReaction(message: Message, emoji: string, on: boolean): void;
  onPinMessage?(message: Message): void;
  onReply?(message: Message): void;
  onOpenThread?(message: Message): void;
}

export interface RowActionDeps {
  /** The message as stored now (the one a popup was opened for may have changed since). */
  find(messageId: string): Message | undefined;
  selfId: string | null;
  serviceOrigin: string;
  jumpTo(messageId: string): void;
  openImages(urls: string[], start: number): void;
}

const NONE_UNAVAILABLE: ReadonlySet<ActionId> = new Set<ActionId>();

type Popup =
  | { kind: 'quick' | 'palette' | 'doubleClick'; messageId: string; left: number; top: number }
  | { kind: 'full'; messageId: string }
  | { kind: 'menu'; messageId: string; at: Point };

const QUICK_BAR_WIDTH = 8 * 34 + 8;
const PALETTE_SIZE = { width: 5 * 34 + 12, height: 4 * 34 + 12 };

/** Below the anchor when it fits, else above; inside the window. */
function besideAnchor(rect: DOMRect, size: { width: number; height: number }, alignRight: boolean): { left: number; top: number } {
  const left = alignRight ? rect.right - size.width : rect.left;
  const below = rect.bottom + 4;
  const top = below + size.height <= window.innerHeight - 8 ? below : rect.top - 4 - size.height;
  return { left: Math.max(8, Math.min(left, window.innerWidth - size.width - 8)), top: Math.max(8, top) };
}

export function useRowActions(inputs: RowActionInputs, deps: RowActionDeps) {
  const [editId, setEditId] = useState<string | null>(null);
  const [popup, setPopup] = useState<Popup | null>(null);
  const [reactors, setReactors] = useState<ReactorsState | null>(null);
  const [translations, setTranslations] = useState<Record<string, string>>({});
  const [translatingId, setTranslatingId] = useState<string | null>(null);
  const [bounce, setBounce] = useState<{ messageId: string; emoji: string; n: number } | null>(null);
  const [quick, setQuick] = useState(() => quickReactions(readRecentEmojis()));
  const [dialog, setDialog] = useState<ActionDialog | null>(null);
  const { translate } = useTranslate();
  const save = useSaveMessage();

  // The latest inputs, so that the row actions stay one object across drawings.
  const latest = useRef({ inputs, deps, translations, translate, save });
  useLayoutEffect(() => {
    latest.current = { inputs, deps, translations, translate, save };
  });
  const reactorsToken = useRef(0);
  // Read at the click, before the spinner is drawn: a second request for the same message waits for none.
  const translating = useRef(new Set<string>());

  const canShare = typeof navigator !== 'undefined' && typeof navigator.share === 'function';
  const unavailable = NONE_UNAVAILABLE;

  const hasReply = Boolean(inputs.onReply);
  const hasThread = Boolean(inputs.onOpenThread);
  const hasPin = Boolean(inputs.onPinMessage);
  const closePickers = useCallback(() => {
    setPopup((p) => (p && p.kind !== 'menu' ? null : p));
    setDialog((d) => (d?.kind === 'profile' ? null : d));
  }, []);

  const { actions, runAction } = useMemo(() => {
    const current = (m: Message) => latest.current.deps.find(m.id) ?? m;
    const hideTranslation = (id: string) =>
      setTranslations((t) => {
        const rest = { ...t };
        delete rest[id];
        return rest;
      });
    const link = (m: Message) => messageLink(window.location.origin, latest.current.inputs.serverId, latest.current.inputs.channelId, m.id);
    const react = (message: Message, emoji: string, mode: 'toggle' | 'add') => {
      const m = current(message);
      const on = mode === 'add' || togglesOn(m, emoji);
      latest.current.inputs.onAddReaction(m, emoji, on);
      if (mode === 'toggle') setBounce((b) => ({ messageId: m.id, emoji, n: (b?.n ?? 0) + 1 }));
    };
    const translateMessage = (m: Message) => {
      const { translations: shown, translate: ask } = latest.current;
      if (shown[m.id] !== undefined) {
        hideTranslation(m.id);
        return;
      }
      if (translating.current.has(m.id)) return;
      translating.current.add(m.id);
      setTranslatingId(m.id);
      ask(m.id)
        .then((text) => setTranslations((t) => ({ ...t, [m.id]: text })))
        .catch(() => {})
        .finally(() => {
          translating.current.delete(m.id);
          setTranslatingId((id) => (id === m.id ? null : id));
        });
    };
    const run = (id: ActionId, message: Message, at: DOMRect | null, where: 'toolbar' | 'menu') => {
      const m = current(message);
      const { inputs: i } = latest.current;
      switch (id) {
        case 'react':
          if (at) setPopup({ kind: 'quick', messageId: m.id, ...besideAnchor(at, { width: QUICK_BAR_WIDTH, height: 40 }, true) });
          return;
        case 'copyMarkdown':
          void copyText(m.content ?? '', 'Copié en Markdown !');
          return;
        case 'copyLink':
          void copyText(link(m), where === 'toolbar' ? 'Lien copié !' : 'Lien copié');
          return;
        case 'copyText':
          void navigator.clipboard?.writeText(stripMarkdown(m.content)).catch(() => {});
          return;
        case 'copyId':
          void navigator.clipboard?.writeText(m.id).catch(() => {});
          return;
        case 'share':
          void navigator.share?.(shareData(m, link(m))).catch(() => {});
          return;
        case 'reply':
          i.onReply?.(m);
          return;
        case 'thread':
          i.onOpenThread?.(m);
          return;
        case 'pin':
          i.onPinMessage?.(m);
          return;
        case 'edit':
          setPopup(null);
          setEditId(m.id);
          return;
        case 'delete':
          void confirmDialog({
            title: 'Supprimer le message',
            message: 'Êtes-vous sûr de vouloir supprimer ce message ? Cette action est irréversible.',
            danger: true,
            confirmLabel: 'Supprimer',
            cancelLabel: 'Annuler',
          }).then((ok) => {
            if (ok) latest.current.inputs.onDeleteMessage(m);
          });
          return;
        case 'translate':
          translateMessage(m);
          return;
        case 'save':
          latest.current.save.mutate({ messageId: m.id, channelId: i.channelId, serverId: i.serverId || null });
          return;
        case 'forward':
        case 'report':
          setDialog({ kind: id, messageId: m.id });
          return;
        case 'remind':
          setDialog({ kind: 'remind', messageId: m.id, at });
          return;
        default:
          return;
      }
    };
    const rowActions: RowActions = {
      hasReply,
      hasThread,
      hasPin,
      run: (id, m, at) => run(id, m, at, 'toolbar'),
      react,
      openPalette: (m, at) => setPopup({ kind: 'palette', messageId: m.id, ...besideAnchor(at, PALETTE_SIZE, false) }),
      openMenu: (m, at) => setPopup({ kind: 'menu', messageId: m.id, at }),
      openDoubleClickBar: (m, at) =>
        setPopup({ kind: 'doubleClick', messageId: m.id, ...doubleClickBarPlacement(at.x, at.y, { width: window.innerWidth, height: window.innerHeight }) }),
      showReactors: (m, emoji, at) => {
        const token = ++reactorsToken.current;
        fetchReactors(m.id, emoji)
          .then((users) => {
            if (token !== reactorsToken.current) return;
            const origin = latest.current.deps.serviceOrigin;
            setReactors({ emoji, at, users: users.map((u) => ({ ...u, avatar: u.avatar ? resolveUpload(u.avatar, origin) : null })) });
          })
          .catch(() => {});
      },
      hideReactors: () => {
        reactorsToken.current++;
        setReactors(null);
      },
      finishEdit: (message, draft) => {
        setEditId(null);
        if (draft === null) return;
        const m = current(message);
        const text = editToSend(draft, m.content);
        if (text !== null) latest.current.inputs.onEditMessage(m, text);
      },
      hideTranslation,
      openHistory: (m) => setDialog({ kind: 'history', messageId: m.id }),
      openProfile: (m, at) => setDialog({ kind: 'profile', userId: m.author_id, at }),
      openAuthorMenu: (m, at) =>
        setDialog({ kind: 'author', user: { id: m.author_id, username: m.author_username }, own: m.author_id === latest.current.deps.selfId, at }),
      jumpTo: (id) => latest.current.deps.jumpTo(id),
      openImages: (urls, start) => latest.current.deps.openImages(urls, start),
    };
    return { actions: rowActions, runAction: run };
    // Whether an optional action exists is part of the object: it changes the rows.
  }, [hasReply, hasThread, hasPin]);

  const rowState = (m: Message) => ({
    editBox: m.id === editId,
    bounce: bounce?.messageId === m.id ? { emoji: bounce.emoji, n: bounce.n } : null,
    translation: translations[m.id] ?? null,
    translating: translatingId === m.id,
  });

  const closeFull = () => {
    setPopup(null);
    setQuick(quickReactions(readRecentEmojis()));
  };

  let overlay: ReactNode = null;
  const target = popup ? deps.find(popup.messageId) : undefined;
  if (popup && target) {
    if (popup.kind === 'menu') {
      const { menu } = actionsFor({
        own: target.author_id === deps.selfId,
        canManageMessages: inputs.canManageMessages,
        direct: inputs.serverId === '',
        hasReply: true,
        hasThread,
        hasPin,
        canShare,
        hasContent: Boolean(target.content),
        system: target.type === 'system',
      });
      const groups = menu.map((g) => g.filter((id) => !unavailable.has(id))).filter((g) => g.length > 0);
      overlay = (
        <MessageMenu
          at={popup.at}
          quick={quick}
          groups={groups}
          state={{ pinned: target.pinned, translated: translations[target.id] !== undefined }}
          onReact={(emoji) => actions.react(target, emoji, 'toggle')}
          onMore={() => {
            setQuick(quickReactions(readRecentEmojis()));
            setPopup({ kind: 'full', messageId: target.id });
          }}
          onRun={(id) => runAction(id, target, null, 'menu')}
          onClose={() => setPopup((p) => (p?.kind === 'menu' ? null : p))}
        />
      );
    } else if (popup.kind === 'full') {
      overlay = (
        <div className={styles.fullPicker} data-picker>
          <EmojiPicker serverId={inputs.serverId} onPick={(emoji) => actions.react(target, emoji, 'toggle')} onClose={closeFull} />
        </div>
      );
    } else {
      const add = popup.kind !== 'palette';
      overlay = (
        <EmojiBar
          label={popup.kind === 'palette' ? 'Ajouter une réaction' : 'Réactions rapides'}
          emojis={popup.kind === 'quick' ? quick : popup.kind === 'palette' ? REACTION_PALETTE : DOUBLE_CLICK_REACTIONS}
          grid={popup.kind === 'palette'}
          left={popup.left}
          top={popup.top}
          onPick={(emoji) => {
            setPopup(null);
            actions.react(target, emoji, add ? 'add' : 'toggle');
          }}
          onClose={() => setPopup(null)}
        />
      );
    }
  }

  const overlays = (
    <>
      {overlay}
      {reactors && <ReactorsPopup {...reactors} onClose={() => actions.hideReactors()} />}
      {dialog && <ActionDialogs dialog={dialog} serverId={inputs.serverId} channelId={inputs.channelId} onClose={() => setDialog(null)} />}
    </>
  );

  return { actions, rowState, overlays, closePickers, unavailable, canShare, editId };
}
