import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchStickers, uploadSticker } from './api';
import { stickersKey } from './queries';
import { StickerPicker } from './StickerPicker';
import { BUILT_IN_STICKERS, emojiStickerToken, imageStickerToken, stickerUploadProblem, type Sticker } from './stickers.pure';
import { renderWithQueries } from './testing';

vi.mock('./api', () => ({ fetchStickers: vi.fn(), uploadSticker: vi.fn() }));
const toasts = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

const NAME_TEXT = 'Nom du sticker invalide (1 à 50 caractères)';
const SIZE_TEXT = 'Sticker trop lourd (512 Ko maximum)';

describe('sticker tokens and checks', () => {
  it('writes both token forms', () => {
    expect(imageStickerToken({ name: 'chat', url: '/uploads/ab.png' })).toBe('[sticker:chat](/uploads/ab.png)');
    expect(emojiStickerToken({ emoji: '🦊', name: 'fox' })).toBe('[sticker:🦊:fox]');
  });

  it('has the two built-in categories of ten', () => {
    expect(BUILT_IN_STICKERS.map((c) => [c.category, c.stickers.length, c.stickers[0]?.name])).toEqual([
      ['Réactions', 10, 'thumbsup'],
      ['Animaux', 10, 'cat'],
    ]);
  });

  it.each([
    ['a fine upload', 'chat', 524_288, null],
    ['a blank name', '   ', 10, NAME_TEXT],
    ['51 characters', 'x'.repeat(51), 10, NAME_TEXT],
    ['50 emoji count as 50 characters', '😀'.repeat(50), 10, null],
    ['one byte over 512 KB', 'chat', 524_289, SIZE_TEXT],
  ])('%s', (_, name, size, expected) => {
    expect(stickerUploadProblem(name, { size })).toBe(expected);
  });
});

describe('StickerPicker', () => {
  const list: Sticker[] = [{ id: 'k1', name: 'chat', url: '/uploads/k1.png' }];
  beforeEach(() => {
    vi.mocked(fetchStickers).mockReset();
    vi.mocked(uploadSticker).mockReset();
    toasts.success.mockReset();
    toasts.error.mockReset();
  });

  function open(serverId = 's1', seeded: Sticker[] | null = list) {
    const onPick = vi.fn();
    const onClose = vi.fn();
    const view = renderWithQueries(<StickerPicker serverId={serverId} onPick={onPick} onClose={onClose} />, (c) => {
      if (seeded) c.setQueryData(stickersKey(serverId), seeded);
    });
    return { onPick, onClose, ...view };
  }
  const file = (size: number) => new File([new Uint8Array(size)], 'chat.png', { type: 'image/png' });
  function fillForm(name: string, f: File) {
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Nom du sticker' }), { target: { value: name } });
    fireEvent.change(screen.getByLabelText('Image'), { target: { files: [f] } });
    fireEvent.click(screen.getByRole('button', { name: 'Uploader' }));
  }

  it('opens on the server tab and picks a server sticker as an image token', () => {
    const { onPick, onClose } = open();
    expect(screen.getByRole('dialog', { name: 'Stickers' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Serveur' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('1/60')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'chat' }).getAttribute('title')).toBe('chat');
    fireEvent.click(screen.getByRole('button', { name: 'chat' }));
    expect(onPick).toHaveBeenCalledWith('[sticker:chat](/uploads/k1.png)');
    expect(onClose).toHaveBeenCalled();
  });

  it('picks a built-in sticker from the global tab, the only tab without a server', () => {
    const { onPick } = open('');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Global']);
    fireEvent.click(within(screen.getByRole('region', { name: 'Animaux' })).getByRole('button', { name: 'fox' }));
    expect(onPick).toHaveBeenCalledWith('[sticker:🦊:fox]');
  });

  it('says so when the server has no sticker', () => {
    open('s1', []);
    expect(screen.getByText('Aucun sticker — les admins peuvent en ajouter via le bouton ci-dessous.')).toBeTruthy();
    expect(screen.getByText('0/60')).toBeTruthy();
  });

  it('uploads a sticker, toasts and shows the reloaded list', async () => {
    const added: Sticker = { id: 'k2', name: 'chien', url: '/uploads/k2.png' };
    let answer: (s: Sticker) => void = () => {};
    vi.mocked(uploadSticker).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    vi.mocked(fetchStickers).mockResolvedValue([...list, added]);
    open();
    const f = file(100);
    fillForm(' chien ', f);
    expect(await screen.findByRole('button', { name: 'Upload...' })).toBeTruthy();
    answer(added);
    expect(await screen.findByRole('button', { name: 'chien' })).toBeTruthy();
    expect(uploadSticker).toHaveBeenCalledWith('s1', ' chien ', f);
    expect(fetchStickers).toHaveBeenCalledWith('s1');
    expect(toasts.success).toHaveBeenCalledWith('Sticker ajouté');
    expect(screen.getByText('2/60')).toBeTruthy();
  });

  it.each([
    ["the server's refusal", { response: { status: 403, data: { error: 'Permissions insuffisantes' } } }, 'Permissions insuffisantes'],
    ['a failure without text', new Error('network'), 'Erreur upload'],
  ])('toasts %s and keeps the form', async (_, failure, text) => {
    vi.mocked(uploadSticker).mockRejectedValue(failure);
    open();
    fillForm('chat2', file(100));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith(text));
    expect(screen.getByRole('textbox', { name: 'Nom du sticker' })).toBeTruthy();
    expect(toasts.success).not.toHaveBeenCalled();
  });

  it.each([
    ['a file over 512 KB', 'gros', 524_289, SIZE_TEXT],
    ['a blank name', '  ', 100, NAME_TEXT],
  ])('refuses %s before sending', (_, name, size, text) => {
    open();
    fillForm(name, file(size));
    expect(toasts.error).toHaveBeenCalledWith(text);
    expect(uploadSticker).not.toHaveBeenCalled();
  });
});
