// Who sees which action on a message, in the hover toolbar and in the context menu, and what each
// entry is called there.

export type ActionId =
  | 'react'
  | 'save'
  | 'copyMarkdown'
  | 'copyText'
  | 'copyLink'
  | 'share'
  | 'copyId'
  | 'forward'
  | 'reply'
  | 'thread'
  | 'pin'
  | 'edit'
  | 'translate'
  | 'remind'
  | 'report'
  | 'delete';

export interface ActionContext {
  /** The message's author is the signed-in user. */
  own: boolean;
  canManageMessages: boolean;
  /** A direct conversation (no server). */
  direct: boolean;
  hasReply: boolean;
  hasThread: boolean;
  hasPin: boolean;
  /** The platform offers a share facility. */
  canShare: boolean;
  hasContent: boolean;
  /** A message of the server itself is never edited. */
  system: boolean;
}

export interface MessageActions {
  toolbar: ActionId[];
  /** The context menu's groups below its reaction row, each drawn between rules; none is empty. */
  menu: ActionId[][];
}

export function actionsFor(c: ActionContext): MessageActions {
  const canDelete = c.own || c.canManageMessages;
  const canEdit = c.own && !c.system;
  const pick = (entries: [ActionId, boolean][]): ActionId[] => entries.filter(([, shown]) => shown).map(([id]) => id);
  const toolbar = pick([
    ['react', true],
    ['save', true],
    ['copyMarkdown', true],
    ['copyLink', true],
    ['forward', true],
    ['reply', c.hasReply],
    ['thread', c.hasThread],
    ['pin', c.hasPin],
    ['edit', canEdit],
    ['translate', true],
    ['remind', true],
    ['report', !c.own && !c.direct],
    ['delete', canDelete],
  ]);
  const menu = [
    pick([
      ['copyText', c.hasContent],
      ['copyLink', true],
      ['share', c.canShare],
      ['copyId', true],
    ]),
    // Reply stays in the menu even without a handler: it then does nothing.
    pick([
      ['reply', true],
      ['thread', c.hasThread],
      ['forward', true],
      ['pin', c.hasPin],
    ]),
    pick([
      ['edit', canEdit],
      ['delete', canDelete],
    ]),
    pick([['report', !c.own]]),
  ].filter((group) => group.length > 0);
  return { toolbar, menu };
}

/** What the entry of the message's current state reads. */
export interface ActionState {
  pinned: boolean;
  translated: boolean;
}

const TOOLBAR_LABELS: Record<ActionId, string> = {
  react: 'Réagir',
  save: 'Sauvegarder',
  copyMarkdown: 'Copier en Markdown',
  copyText: 'Copier le texte',
  copyLink: 'Copier le lien',
  share: 'Partager',
  copyId: "Copier l'ID du message",
  forward: 'Transférer',
  reply: 'Répondre',
  thread: 'Ouvrir thread',
  pin: 'Épingler',
  edit: 'Modifier',
  translate: 'Traduire en français',
  remind: 'Me rappeler',
  report: 'Signaler ce message',
  delete: 'Supprimer',
};

const MENU_LABELS: Partial<Record<ActionId, string>> = { thread: 'Créer un fil', report: 'Signaler' };

export function actionLabel(id: ActionId, where: 'toolbar' | 'menu', state: ActionState): string {
  if (id === 'pin' && state.pinned) return 'Désépingler';
  if (id === 'translate' && state.translated) return 'Masquer la traduction';
  return (where === 'menu' ? MENU_LABELS[id] : undefined) ?? TOOLBAR_LABELS[id];
}
