import { describe, expect, it } from 'vitest';
import { actionLabel, actionsFor, type ActionContext } from './actions.pure';

const base: ActionContext = {
  own: false,
  canManageMessages: false,
  direct: false,
  hasReply: true,
  hasThread: true,
  hasPin: true,
  canShare: false,
  hasContent: true,
  system: false,
};

const author = { ...base, own: true };
const moderator = { ...base, canManageMessages: true };
const other = base;

describe('actionsFor', () => {
  it.each([
    // who, direct, toolbar, menu groups
    [
      'author, server',
      author,
      ['react', 'save', 'copyMarkdown', 'copyLink', 'forward', 'reply', 'thread', 'pin', 'edit', 'translate', 'remind', 'delete'],
      [
        ['copyText', 'copyLink', 'copyId'],
        ['reply', 'thread', 'forward', 'pin'],
        ['edit', 'delete'],
      ],
    ],
    [
      'moderator, server',
      moderator,
      ['react', 'save', 'copyMarkdown', 'copyLink', 'forward', 'reply', 'thread', 'pin', 'translate', 'remind', 'report', 'delete'],
      [['copyText', 'copyLink', 'copyId'], ['reply', 'thread', 'forward', 'pin'], ['delete'], ['report']],
    ],
    [
      'other, server',
      other,
      ['react', 'save', 'copyMarkdown', 'copyLink', 'forward', 'reply', 'thread', 'pin', 'translate', 'remind', 'report'],
      [['copyText', 'copyLink', 'copyId'], ['reply', 'thread', 'forward', 'pin'], ['report']],
    ],
    [
      'author, direct',
      { ...author, direct: true, hasReply: false, hasThread: false, hasPin: false },
      ['react', 'save', 'copyMarkdown', 'copyLink', 'forward', 'edit', 'translate', 'remind', 'delete'],
      [
        ['copyText', 'copyLink', 'copyId'],
        ['reply', 'forward'],
        ['edit', 'delete'],
      ],
    ],
    [
      'moderator, direct',
      { ...moderator, direct: true, hasReply: false, hasThread: false, hasPin: false },
      ['react', 'save', 'copyMarkdown', 'copyLink', 'forward', 'translate', 'remind', 'delete'],
      [['copyText', 'copyLink', 'copyId'], ['reply', 'forward'], ['delete'], ['report']],
    ],
    [
      // The toolbar offers no report in a conversation; the menu still does.
      'other, direct',
      { ...other, direct: true, hasReply: false, hasThread: false, hasPin: false },
      ['react', 'save', 'copyMarkdown', 'copyLink', 'forward', 'translate', 'remind'],
      [['copyText', 'copyLink', 'copyId'], ['reply', 'forward'], ['report']],
    ],
  ])('%s', (_who, context, toolbar, menu) => {
    expect(actionsFor(context)).toEqual({ toolbar, menu });
  });

  it('offers sharing where the platform can, and copying the text only when there is some', () => {
    expect(actionsFor({ ...other, canShare: true }).menu[0]).toEqual(['copyText', 'copyLink', 'share', 'copyId']);
    expect(actionsFor({ ...other, hasContent: false }).menu[0]).toEqual(['copyLink', 'copyId']);
  });

  it('never offers editing a message of the server itself, even to its author', () => {
    const { toolbar, menu } = actionsFor({ ...author, system: true });
    expect(toolbar).not.toContain('edit');
    expect(menu.flat()).not.toContain('edit');
    expect(toolbar).toContain('delete');
  });
});

describe('actionLabel', () => {
  const plain = { pinned: false, translated: false };
  it.each([
    ['thread', 'toolbar', plain, 'Ouvrir thread'],
    ['thread', 'menu', plain, 'Créer un fil'],
    ['report', 'toolbar', plain, 'Signaler ce message'],
    ['report', 'menu', plain, 'Signaler'],
    ['pin', 'menu', plain, 'Épingler'],
    ['pin', 'toolbar', { pinned: true, translated: false }, 'Désépingler'],
    ['translate', 'toolbar', plain, 'Traduire en français'],
    ['translate', 'toolbar', { pinned: false, translated: true }, 'Masquer la traduction'],
    ['copyId', 'menu', plain, "Copier l'ID du message"],
  ] as const)('%s in the %s', (id, where, state, label) => {
    expect(actionLabel(id, where, state)).toBe(label);
  });
});
