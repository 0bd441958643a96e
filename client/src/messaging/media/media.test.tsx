import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { downloadName, resolveUpload, serviceAddress, splitMedia, swipeAction } from './media.pure';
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

describe('the image viewer', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const urls = ['/uploads/un.png', '/uploads/deux.png', '/uploads/trois.png'];
  const image = () => screen.getByRole('dialog').querySelector('img')!;
  const zoomOf = () => Number(/scale\(([\d.]+)\)/.exec(image().style.transform)![1]);

  it('zooms by quarters between 0.5 and 4 from its buttons, keys and the wheel', () => {
    render(<Lightbox urls={urls} start={0} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Zoom avant' }));
    fireEvent.keyDown(window, { key: '+' });
    expect(zoomOf()).toBe(1.5);
    fireEvent.wheel(screen.getByRole('dialog'), { deltaY: -100 });
    expect(zoomOf()).toBe(1.75);
    for (let i = 0; i < 20; i++) fireEvent.keyDown(window, { key: '+' });
    expect(zoomOf()).toBe(4);
    for (let i = 0; i < 20; i++) fireEvent.click(screen.getByRole('button', { name: 'Zoom arrière' }));
    expect(zoomOf()).toBe(0.5);
    fireEvent.keyDown(window, { key: '-' });
    fireEvent.wheel(screen.getByRole('dialog'), { deltaY: 100 });
    expect(zoomOf()).toBe(0.5);
  });

  it('counts, wraps from the last to the first with Right, and a new image starts unzoomed and centred', () => {
    render(<Lightbox urls={urls} start={2} onClose={() => {}} />);
    expect(screen.getByRole('dialog').textContent).toContain('3 / 3');
    fireEvent.click(screen.getByRole('button', { name: 'Zoom avant' }));
    fireEvent.mouseDown(image(), { clientX: 10, clientY: 10 });
    fireEvent.mouseMove(window, { clientX: 40, clientY: 30 });
    fireEvent.mouseUp(window);
    expect(image().style.transform).toBe('translate(30px, 20px) scale(1.25)');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(image().getAttribute('src')).toBe('/uploads/un.png');
    expect(screen.getByRole('dialog').textContent).toContain('1 / 3');
    expect(image().style.transform).toBe('translate(0px, 0px) scale(1)');
  });

  it('swipes between images and down to close when not zoomed; a double tap zooms to 2', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const onClose = vi.fn();
    render(<Lightbox urls={urls} start={0} onClose={onClose} />);
    const swipe = (dx: number, dy: number) => {
      fireEvent.touchStart(image(), { touches: [{ clientX: 200, clientY: 200 }] });
      fireEvent.touchMove(image(), { touches: [{ clientX: 200 + dx, clientY: 200 + dy }] });
      fireEvent.touchEnd(image(), { touches: [], changedTouches: [{ clientX: 200 + dx, clientY: 200 + dy }] });
    };
    swipe(-80, 10);
    expect(image().getAttribute('src')).toBe('/uploads/deux.png');
    swipe(80, 0);
    expect(image().getAttribute('src')).toBe('/uploads/un.png');
    swipe(0, 60);
    expect(onClose).not.toHaveBeenCalled();
    const tap = () => {
      fireEvent.touchStart(image(), { touches: [{ clientX: 200, clientY: 200 }] });
      fireEvent.touchEnd(image(), { touches: [], changedTouches: [{ clientX: 200, clientY: 200 }] });
    };
    tap();
    vi.advanceTimersByTime(301);
    tap();
    expect(zoomOf()).toBe(1);
    vi.advanceTimersByTime(100);
    tap();
    expect(zoomOf()).toBe(2);
    // Zoomed, a swipe pans instead of changing image.
    swipe(-80, 0);
    expect(image().getAttribute('src')).toBe('/uploads/un.png');
    tap();
    tap();
    expect(image().style.transform).toBe('translate(0px, 0px) scale(1)');
    swipe(5, 120);
    expect(onClose).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('downloads through a Blob address under the last path segment of the image', async () => {
    const blob = new Blob(['png'], { type: 'image/png' });
    const fetchMock = vi.fn().mockResolvedValue({ ok: true, blob: () => Promise.resolve(blob) });
    vi.stubGlobal('fetch', fetchMock);
    const created = vi.fn().mockReturnValue('blob:http://x/1');
    Object.assign(URL, { createObjectURL: created, revokeObjectURL: vi.fn() });
    const clicks: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ href: this.href, download: this.download });
    });
    render(<Lightbox urls={['/uploads/photo%20de%20vacances.jpg?v=2']} start={0} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: "Télécharger l'image" }));
    await vi.waitFor(() => expect(clicks).toEqual([{ href: 'blob:http://x/1', download: 'photo de vacances.jpg' }]));
    expect(fetchMock.mock.calls[0]![0]).toBe('/uploads/photo%20de%20vacances.jpg?v=2');
    expect(created).toHaveBeenCalledWith(blob);
    vi.unstubAllGlobals();
  });

  it('offers "Copier l\'image" only where images can go to the clipboard', () => {
    render(<Lightbox urls={urls} start={0} onClose={() => {}} />);
    expect(screen.queryByRole('button', { name: "Copier l'image" })).toBeNull();
    cleanup();
    vi.stubGlobal('ClipboardItem', class {});
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { write: vi.fn(), writeText: vi.fn() } });
    render(<Lightbox urls={urls} start={0} onClose={() => {}} />);
    expect(screen.getByRole('button', { name: "Copier l'image" })).toBeTruthy();
    vi.unstubAllGlobals();
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: undefined });
  });

  it.each([
    ['/uploads/a.png', 'a.png'],
    ['http://svc.test/uploads/b%C3%A9b%C3%A9.webp?x=1#y', 'bébé.webp'],
    ['http://svc.test/', 'image'],
    ['/uploads/bad%E0.png', 'bad%E0.png'],
  ])('the download of %s is named %s', (url, name) => {
    expect(downloadName(url)).toBe(name);
  });

  it.each([
    [0, 91, 'close'],
    [0, 90, null],
    [-60, 100, 'close'],
    [-51, 10, 'next'],
    [51, -10, 'previous'],
    [50, 0, null],
    [0, -200, null],
  ])('a swipe of %i, %i does %s', (dx, dy, action) => {
    expect(swipeAction(dx, dy)).toBe(action);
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

describe('service addresses', () => {
  it.each([
    ['/uploads/a.png', 'http://svc.test', 'http://svc.test/uploads/a.png'],
    ['/uploads/a.png', '', '/uploads/a.png'],
    ['https://cdn.ex.fr/a.png', 'http://svc.test', 'https://cdn.ex.fr/a.png'],
    ['//cdn.ex.fr/a.png', 'http://svc.test', '//cdn.ex.fr/a.png'],
  ])('%s on "%s" is %s', (url, origin, expected) => {
    expect(serviceAddress(url, origin)).toBe(expected);
  });
});
