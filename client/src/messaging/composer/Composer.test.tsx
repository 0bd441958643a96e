import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { FoundationStoresProvider } from '@/foundation/stores';
import { createTestStores } from '@/foundation/testing/stores';
import { createMessageStore } from '../timeline/messageStore';
import { MessageStoreProvider } from '../timeline/stores';
import { makeMessage } from '../timeline/testing';
import { Composer, type ComposerProps } from './Composer';
import { insertMention, requestEdit } from './mentionBridge';

function setup(props: Partial<ComposerProps> = {}, drafts: Record<string, string> = {}) {
  const stores = createTestStores();
  const sent: unknown[] = [];
  stores.gateway.setState({ send: (m) => void sent.push(m) });
  stores.auth.setState({ user: { id: 'u1', username: 'alice' } });
  for (const [id, text] of Object.entries(drafts)) stores.drafts.getState().setDraft(id, text);
  const messages = createMessageStore(stores.typing);
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const onSend = vi.fn();
  const onEdit = vi.fn();
  const onCancelReply = vi.fn();
  const all: ComposerProps = { channelId: 'c1', serverId: '', onSend, onEdit, onCancelReply, ...props };
  const tree = (p: ComposerProps) => (
    <QueryClientProvider client={queryClient}>
      <FoundationStoresProvider value={stores}>
        <MessageStoreProvider value={messages}>
          <Composer {...p} />
        </MessageStoreProvider>
      </FoundationStoresProvider>
    </QueryClientProvider>
  );
  const view = render(tree(all));
  const area = () => screen.getByRole('textbox', { name: 'Envoyer un message...' }) as HTMLTextAreaElement;
  const type = (text: string) => fireEvent.change(area(), { target: { value: text, selectionStart: text.length, selectionEnd: text.length } });
  const key = (key: string, extra: Record<string, unknown> = {}) => fireEvent.keyDown(area(), { key, ...extra });
  const rerender = (p: Partial<ComposerProps>) => view.rerender(tree({ ...all, ...p }));
  return { stores, messages, sent, onSend, onEdit, onCancelReply, area, type, key, rerender };
}

const pick = (files: File[]) =>
  fireEvent.change(document.querySelector('input[type="file"]')!, {
    target: { files },
  });

describe('Composer', () => {
  it('sends the trimmed text with Enter, clears text and draft, and keeps Shift+Enter for a new line', () => {
    const c = setup({ replyTo: { id: 'm9', author_username: 'bob', content: 'question' } });
    c.type('  bonjour  ');
    expect(c.stores.drafts.getState().drafts.c1).toBe('  bonjour  ');
    c.key('Enter', { shiftKey: true });
    expect(c.onSend).not.toHaveBeenCalled();
    c.key('Enter');
    expect(c.onSend).toHaveBeenCalledWith('bonjour', 'm9', undefined, undefined);
    expect(c.onCancelReply).toHaveBeenCalled();
    expect(c.area().value).toBe('');
    expect(c.stores.drafts.getState().drafts.c1).toBeUndefined();
    expect(c.sent).toEqual([{ type: 'TYPING_START', channel_id: 'c1' }]);
  });

  it('disables "Envoyer" while blank, past 4 000 characters or sending; a text of exactly 4 000 goes', () => {
    const c = setup();
    const button = () => screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement;
    expect(button().disabled).toBe(true);
    c.type('x'.repeat(4001));
    expect(button().disabled).toBe(true);
    expect(screen.getByText('1 caractère en trop')).toBeTruthy();
    c.type('x'.repeat(4000));
    expect(button().disabled).toBe(false);
    expect(screen.getByText('0 restant')).toBeTruthy();
    fireEvent.click(button());
    expect(c.onSend).toHaveBeenCalledWith('x'.repeat(4000), null, undefined, undefined);
    c.type('y');
    c.rerender({ sending: true });
    expect(button().disabled).toBe(true);
    c.key('Enter');
    expect(c.onSend).toHaveBeenCalledTimes(1);
  });

  it('runs a slash command without the files, which stay in the tray; an unknown command is sent as text with them', async () => {
    const c = setup({ replyTo: { id: 'm9', author_username: 'bob', content: null } });
    pick([new File(['abc'], 'notes.txt', { type: 'text/plain' })]);
    await screen.findByText('notes.txt');
    c.type('/shrug');
    c.key('Escape'); // closes the command list
    c.key('Enter');
    expect(c.onSend).toHaveBeenLastCalledWith('¯\\_(ツ)_/¯', 'm9', undefined, undefined);
    expect(screen.getByText('notes.txt')).toBeTruthy();
    c.type('/x salut');
    c.key('Enter');
    const [text, reply, files] = c.onSend.mock.lastCall!;
    expect([text, reply, (files as { file: File }[]).map((a) => a.file.name)]).toEqual(['/x salut', 'm9', ['notes.txt']]);
    expect(screen.queryByText('notes.txt')).toBeNull();
  });

  it('edits the last own non-system message with Up; Escape leaves editing and clears text and draft', () => {
    const c = setup();
    act(() =>
      c.messages
        .getState()
        .addMessages(
          'c1',
          [makeMessage(1, { content: 'le mien' }), makeMessage(2, { author_id: 'u2', content: 'autre' }), makeMessage(3, { type: 'system', content: 'sys' })],
          false,
        ),
    );
    c.key('ArrowUp');
    expect(c.area().value).toBe('le mien');
    expect(screen.getByText('Édition du message')).toBeTruthy();
    c.key('Escape');
    expect(c.area().value).toBe('');
    expect(screen.queryByText('Édition du message')).toBeNull();
    expect(c.stores.drafts.getState().drafts.c1).toBeUndefined();

    c.key('ArrowUp');
    c.type('le mien, corrigé ');
    c.key('Enter');
    expect(c.onEdit).toHaveBeenCalledWith('1', 'le mien, corrigé');
    expect(c.onSend).not.toHaveBeenCalled();
    expect(c.stores.drafts.getState().drafts.c1).toBeUndefined();
  });

  it('takes each channel’s draft on a channel change, and a draft stored while the text is empty', () => {
    const c = setup({}, { c2: 'brouillon 2' });
    c.type('dans c1');
    c.rerender({ channelId: 'c2' });
    expect(c.area().value).toBe('brouillon 2');
    c.rerender({ channelId: 'c1' });
    expect(c.area().value).toBe('dans c1');
    c.type('');
    act(() => c.stores.drafts.getState().setDraft('c1', 'revenu après échec'));
    expect(c.area().value).toBe('revenu après échec');
    act(() => c.stores.drafts.getState().setDraft('c1', 'pas pris'));
    expect(c.area().value).toBe('revenu après échec');
  });

  it('completes an emoji shortcode with Enter and a command with Tab', () => {
    const c = setup();
    c.type('bravo :thu');
    expect(screen.getByText('Emoji — :thu')).toBeTruthy();
    c.key('ArrowDown');
    c.key('Enter');
    expect(c.area().value).toBe('bravo 👎 ');
    expect(c.onSend).not.toHaveBeenCalled();
    c.type('/cl');
    expect(screen.getByText('Commandes — /cl')).toBeTruthy();
    c.key('Tab');
    expect(c.area().value).toBe('/clap ');
  });

  it('wraps with Ctrl+B and writes a link over the selection from the link field', () => {
    const c = setup();
    c.type('');
    c.key('b', { ctrlKey: true });
    expect(c.area().value).toBe('**texte**');
    c.key('k', { ctrlKey: true });
    const field = screen.getByRole('textbox', { name: 'Adresse du lien' });
    fireEvent.change(field, { target: { value: 'https://exemple.fr' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    // The wrapped word is still selected: the link goes over it.
    expect(c.area().value).toBe('**[texte](https://exemple.fr)**');
  });

  it('puts "@name " in at the caret when another screen asks', () => {
    const c = setup();
    c.type('salut ');
    act(() => insertMention('bob'));
    expect(c.area().value).toBe('salut @bob ');
  });

  it('takes a row\'s "Modifier" of its own channel into edit mode, and ignores another channel\'s', () => {
    const c = setup();
    act(() => requestEdit({ channelId: 'c2', messageId: 'm7', content: 'ailleurs' }));
    expect(c.area().value).toBe('');
    act(() => requestEdit({ channelId: 'c1', messageId: 'm5', content: 'ancien texte' }));
    expect(c.area().value).toBe('ancien texte');
    expect(screen.getByText('Édition du message')).toBeTruthy();
    c.type('nouveau texte');
    c.key('Enter');
    expect(c.onEdit).toHaveBeenCalledWith('m5', 'nouveau texte');
    expect(c.onSend).not.toHaveBeenCalled();
  });

  it('refuses a file over 50 MiB with the exact toast and keeps the other', async () => {
    const c = setup();
    const big = new File([''], 'film.mkv', { type: 'video/x-matroska' });
    Object.defineProperty(big, 'size', { value: 62_914_560 });
    const { toast } = await import('sonner');
    const error = vi.spyOn(toast, 'error');
    pick([big, new File(['x'], 'petit.txt', { type: 'text/plain' })]);
    await waitFor(() => expect(screen.getByText('petit.txt')).toBeTruthy());
    expect(error).toHaveBeenCalledWith('film.mkv dépasse la limite de 50 Mo');
    expect(screen.queryByText('film.mkv')).toBeNull();
    c.key('Enter');
    expect((c.onSend.mock.lastCall![2] as { file: File }[]).map((a) => a.file.name)).toEqual(['petit.txt']);
  });

  it.each([
    ['the page', true, () => document.body],
    ['the composer', true, () => document.querySelector('textarea')!],
    ['another field', false, () => document.getElementById('autre')!],
    ['a dialog', false, () => document.getElementById('dans-dialogue')!],
  ])('a file pasted or dropped on %s attaches: %s', async (_where, attaches, target) => {
    setup();
    const other = document.createElement('input');
    other.id = 'autre';
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    dialog.innerHTML = '<p id="dans-dialogue">x</p>';
    document.body.append(other, dialog);
    const carrying = (type: string, name: string, member: 'clipboardData' | 'dataTransfer') => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      const data = { files: [new File(['x'], name, { type: 'text/plain' })], types: ['Files'] };
      Object.defineProperty(event, member, { value: data });
      return event;
    };
    act(() => {
      target().dispatchEvent(carrying('paste', 'collé.txt', 'clipboardData'));
      target().dispatchEvent(carrying('drop', 'déposé.txt', 'dataTransfer'));
    });
    // A file pasted on the page afterwards shows once the earlier ones would have.
    act(() => void document.body.dispatchEvent(carrying('paste', 'témoin.txt', 'clipboardData')));
    await screen.findByText('témoin.txt');
    expect(screen.queryByText('collé.txt') !== null).toBe(attaches);
    expect(screen.queryByText('déposé.txt') !== null).toBe(attaches);
    other.remove();
    dialog.remove();
  });

  it('opens one tool at a time (no scheduling without a server); "/giphy" opens the GIF picker, whose pick goes at once with the reply target', async () => {
    const c = setup({ replyTo: { id: 'm9', author_username: 'bob', content: 'question' } });
    expect(screen.queryByRole('button', { name: 'Programmer un message' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Emoji' }));
    expect(screen.getByRole('dialog', { name: 'Emojis' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Réponses rapides' }));
    expect(screen.queryByRole('dialog', { name: 'Emojis' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Réponses rapides' }));
    c.type('/giphy chats');
    c.key('Enter');
    const gifs = await screen.findByRole('dialog', { name: 'GIF' });
    expect(c.onSend).not.toHaveBeenCalled();
    fireEvent.click(within(gifs).getByRole('button', { name: /Fusée/ }));
    expect(c.onSend).toHaveBeenCalledWith('🚀 Fusée', 'm9', undefined, undefined);
    expect(c.onCancelReply).toHaveBeenCalled();
    expect(screen.queryByRole('dialog', { name: 'GIF' })).toBeNull();
  });

  it('puts a picked emoji at the caret', () => {
    const c = setup();
    c.type('ab');
    c.area().setSelectionRange(1, 1);
    fireEvent.click(screen.getByRole('button', { name: 'Emoji' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Emojis' })).getAllByRole('button', { name: '😀' })[0]!);
    expect(c.area().value).toBe('a😀b');
  });

  it('sends with the chosen lifetime until the channel changes', () => {
    const c = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Message éphémère' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: /5 minutes/ }));
    c.type('éphémère');
    c.key('Enter');
    expect(c.onSend).toHaveBeenLastCalledWith('éphémère', null, undefined, 300);
    c.type('encore');
    c.key('Enter');
    expect(c.onSend).toHaveBeenLastCalledWith('encore', null, undefined, 300);
    c.rerender({ channelId: 'c2' });
    c.type('ailleurs');
    c.key('Enter');
    expect(c.onSend).toHaveBeenLastCalledWith('ailleurs', null, undefined, undefined);
  });
});
