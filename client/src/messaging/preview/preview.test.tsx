import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { ogPath, PreviewCache, previewAddress, type OgPreview } from './preview.pure';
import { LinkPreview, PreviewCard } from './LinkPreview';
import { MessageBody } from '../MessageBody';
import { RichContentContext } from '../markdown/context';

afterEach(cleanup);

describe('which address is previewed', () => {
  it.each([
    ['none', 'pas de lien', null],
    ['the first one, punctuation kept', 'voir https://a.fr/x). puis http://b.fr', 'https://a.fr/x).'],
    ['stops at < > and quotes', '<https://a.fr/p>"x"', 'https://a.fr/p'],
    ['http only', 'ftp://a.fr javascript:x http://ok.fr', 'http://ok.fr'],
  ])('%s', (_n, content, expected) => {
    expect(previewAddress(content)).toBe(expected);
  });

  it('is percent-encoded in the request', () => {
    expect(ogPath('https://a.fr/?q=1&r=é')).toBe('/og?url=https%3A%2F%2Fa.fr%2F%3Fq%3D1%26r%3D%C3%A9');
  });
});

describe('preview cache', () => {
  it('asks once per address per hour, and does not retry a failure', async () => {
    let now = 0;
    const fetchPreview = vi.fn((a: string) => (a.includes('bad') ? Promise.reject(new Error('x')) : Promise.resolve({ title: a })));
    const cache = new PreviewCache(fetchPreview, () => now);
    expect(await cache.get('https://a.fr')).toEqual({ title: 'https://a.fr' });
    expect(await cache.get('https://bad.fr')).toBeNull();
    now = 3_599_999;
    await cache.get('https://a.fr');
    await cache.get('https://bad.fr');
    expect(fetchPreview).toHaveBeenCalledTimes(2);
    now = 3_600_000;
    await cache.get('https://a.fr');
    expect(fetchPreview).toHaveBeenCalledTimes(3);
  });
});

describe('preview card', () => {
  const full: OgPreview = {
    url: 'https://ex.fr/article',
    title: 'Un titre',
    description: 'Une description',
    image: 'https://ex.fr/i.png',
    site_name: 'Exemple',
  };

  it('shows image, site, title link, description and target', () => {
    const c = render(<PreviewCard address="https://ex.fr/a" preview={full} />).container;
    const card = screen.getByRole('article', { name: 'Aperçu du lien : Un titre' });
    expect(card.querySelector('img')?.getAttribute('src')).toBe('https://ex.fr/i.png');
    expect(screen.getByText('Exemple')).toBeTruthy();
    const links = [...c.querySelectorAll('a')];
    expect(links.map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel])).toEqual([
      ['Un titre', 'https://ex.fr/article', '_blank', 'noreferrer noopener'],
      ['https://ex.fr/article', 'https://ex.fr/article', '_blank', 'noreferrer noopener'],
    ]);
    expect(screen.getByText('Une description')).toBeTruthy();
  });

  it('a foreign target becomes a dead link and a foreign image is not shown', () => {
    const c = render(<PreviewCard address="https://ex.fr/a" preview={{ ...full, url: 'javascript:alert(1)', image: 'data:image/png;base64,x' }} />).container;
    expect([...c.querySelectorAll('a')].every((a) => !a.hasAttribute('href'))).toBe(true);
    expect(c.querySelector('img')).toBeNull();
  });

  it('an image that fails to load is hidden', () => {
    const c = render(<PreviewCard address="x" preview={full} />).container;
    fireEvent.error(c.querySelector('img')!);
    expect(c.querySelector('img')).toBeNull();
  });

  it.each([
    [{ site_name: 'Site' }, 'Aperçu du lien : Site'],
    [{ description: 'd' }, 'Aperçu du lien : https://ex.fr/a'],
  ])('names itself after the title, site or address', (preview, name) => {
    render(<PreviewCard address="https://ex.fr/a" preview={preview} />);
    expect(screen.getByRole('article').getAttribute('aria-label')).toBe(name);
  });

  it.each([
    ['an empty answer', () => Promise.resolve({ site_name: 'Seul' })],
    ['a failure', () => Promise.reject(new Error('x'))],
  ])('shows nothing for %s', async (_n, fetchPreview) => {
    const c = render(<LinkPreview address="https://ex.fr/a" fetchPreview={fetchPreview} />).container;
    await act(async () => {});
    expect(c.innerHTML).toBe('');
  });

  it('shows the card once the answer arrives', async () => {
    const fetchPreview = vi.fn(() => Promise.resolve(full));
    render(<LinkPreview address="https://ex.fr/b" fetchPreview={fetchPreview} />);
    expect(await screen.findByRole('article', { name: 'Aperçu du lien : Un titre' })).toBeTruthy();
    expect(fetchPreview).toHaveBeenCalledWith('https://ex.fr/b');
  });
});

describe('under a message', () => {
  it.each([
    [true, ['https://a.fr/x).']],
    [false, []],
  ])('with previews %s, asks for the first address as written', async (enabled, calls) => {
    const fetchPreview = vi.fn((_address: string) => Promise.resolve({ title: 'Titre A' }));
    render(
      <RichContentContext.Provider value={{ serviceOrigin: '', fetchPreview }}>
        <MessageBody content="voir (https://a.fr/x). et https://b.fr" linkPreview={enabled} />
      </RichContentContext.Provider>,
    );
    await act(async () => {});
    expect(fetchPreview.mock.calls.map((c) => c[0])).toEqual(calls);
    expect(screen.queryAllByRole('article').length).toBe(enabled ? 1 : 0);
  });
});
