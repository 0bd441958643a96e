import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { resolveUpload, splitMedia } from './media.pure';
import { InlineMedia } from './InlineMedia';
import { Lightbox } from './Lightbox';
import { RichContentContext } from '../markdown/context';

afterEach(cleanup);

describe('splitting uploads out of the text', () => {
  it.each([
    ['no upload', 'bonjour', [{ t: 'text', v: 'bonjour' }]],
    [
      'image and video, any case',
      'a /uploads/x_1.PNG b /uploads/v-2.mov',
      [
        { t: 'text', v: 'a ' },
        { t: 'image', path: '/uploads/x_1.PNG' },
        { t: 'text', v: ' b ' },
        { t: 'video', path: '/uploads/v-2.mov' },
      ],
    ],
    [
      'longest name ending in an extension',
      '/uploads/a.png.jpeg!',
      [
        { t: 'image', path: '/uploads/a.png.jpeg' },
        { t: 'text', v: '!' },
      ],
    ],
    ['other extensions stay text', '/uploads/a.svg /uploads/b.html', [{ t: 'text', v: '/uploads/a.svg /uploads/b.html' }]],
    ['path characters only', '/uploads/../x.png', [{ t: 'text', v: '/uploads/../x.png' }]],
  ])('%s', (_n, input, expected) => {
    expect(splitMedia(input)).toEqual(expected);
  });

  it.each([
    ['/uploads/a.png', '', '/uploads/a.png'],
    ['/uploads/a.png', 'http://127.0.0.1:8080', 'http://127.0.0.1:8080/uploads/a.png'],
    ['/uploads/a.png', 'https://chat.ex.fr/', 'https://chat.ex.fr/uploads/a.png'],
  ])('%s on "%s" is %s', (path, origin, url) => {
    expect(resolveUpload(path, origin)).toBe(url);
  });
});

describe('lightbox', () => {
  it('with one image shows neither counter nor arrows, and "Fermer" closes', () => {
    const onClose = vi.fn();
    render(<Lightbox urls={['/uploads/seule.png']} start={0} onClose={onClose} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).not.toContain('/');
    expect(screen.queryByRole('button', { name: 'Image suivante' })).toBeNull();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(dialog.querySelector('img')!.getAttribute('src')).toBe('/uploads/seule.png');
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('inline media', () => {
  const content = 'Voici **deux** images /uploads/a.png et /uploads/b.webp puis /uploads/c.mp4';

  function mount(openImageViewer?: (urls: string[], i: number) => void) {
    return render(
      <RichContentContext.Provider value={{ serviceOrigin: 'http://svc.test', openImageViewer }}>
        <InlineMedia content={content} />
      </RichContentContext.Provider>,
    ).container;
  }

  it('draws text through Markdown, images from the service origin and videos with metadata preload', () => {
    const c = mount();
    expect(c.querySelector('strong')?.textContent).toBe('deux');
    expect([...c.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual(['http://svc.test/uploads/a.png', 'http://svc.test/uploads/b.webp']);
    const video = c.querySelector('video')!;
    expect([video.getAttribute('src'), video.controls, video.getAttribute('preload')]).toEqual(['http://svc.test/uploads/c.mp4', true, 'metadata']);
  });

  it('opens the viewer on every image, starting at the one clicked', () => {
    const open = vi.fn();
    const c = mount(open);
    fireEvent.click(c.querySelectorAll('img')[1]!);
    expect(open).toHaveBeenCalledWith(['http://svc.test/uploads/a.png', 'http://svc.test/uploads/b.webp'], 1);
  });

  it('falls back to the lightbox: arrows wrap, Escape and the backdrop close', () => {
    const c = mount();
    fireEvent.click(c.querySelectorAll('img')[1]!);
    const dialog = screen.getByRole('dialog');
    const shown = () => dialog.querySelector('img')!.getAttribute('src');
    expect(shown()).toBe('http://svc.test/uploads/b.webp');
    expect(dialog.textContent).toContain('2 / 2');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(shown()).toBe('http://svc.test/uploads/a.png');
    fireEvent.click(screen.getByRole('button', { name: 'Image précédente' }));
    expect(shown()).toBe('http://svc.test/uploads/b.webp');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(c.querySelectorAll('img')[0]!);
    fireEvent.click(screen.getByRole('dialog').querySelector('img')!);
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.click(screen.getByRole('dialog'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
