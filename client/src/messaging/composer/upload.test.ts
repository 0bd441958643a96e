import { afterEach, describe, expect, it, vi } from 'vitest';
import { systemClock } from '@/foundation/clock';
import { prepareFiles, type PreparePorts } from './attachments';
import { TypingNotifier } from './typing.pure';
import { attachmentsForm, uploadAttachments, uploadsInFlight, uploadWithProgress, type UploadPorts } from './upload';

type Progress = (loaded: number, total: number | undefined) => void;

/** A poster that reports the given progress and then answers or fails; toasts are recorded. */
function fakePorts(steps: readonly [number, number | undefined][], outcome: { ok: unknown } | { fail: unknown }) {
  const log: string[] = [];
  const paths: string[] = [];
  const ports: UploadPorts = {
    async post(path, _form, onProgress?: Progress) {
      paths.push(path);
      log.push(`post ${onProgress ? 'with' : 'without'} progress`);
      for (const [loaded, total] of steps) onProgress?.(loaded, total);
      if ('fail' in outcome) throw outcome.fail;
      return outcome.ok;
    },
    loading: (text, id) => (log.push(`loading[${String(id ?? 'new')}] ${text}`), 't1'),
    success: (text, id) => void log.push(`success[${String(id)}] ${text}`),
    error: (text, id) => void log.push(`error[${String(id ?? 'new')}] ${text}`),
    guard: (on) => void log.push(`guard ${on ? 'on' : 'off'} (${uploadsInFlight()})`),
  };
  return { ports, log, paths };
}

const answerError = (error: string) => ({ response: { status: 413, data: { error } } });

describe('upload routine', () => {
  it('shows the progress in one toast from 0 to 100 and ends with "Fichier envoyé"', async () => {
    const { ports, log, paths } = fakePorts(
      [
        [0, 2_000_000],
        [500_000, 2_000_000],
        [1_000_001, undefined],
        [1_999_999, 2_000_000],
        [2_100_000, 2_000_000],
      ],
      { ok: { attachments: [] } },
    );
    await expect(uploadAttachments('s1', 'c1', 'm1', new FormData(), 2_000_000, ports)).resolves.toEqual({ attachments: [] });
    expect(paths).toEqual(['/servers/s1/channels/c1/messages/m1/attachments']);
    expect(log).toEqual([
      'guard on (1)',
      'loading[new] Envoi du fichier… 0%',
      'post with progress',
      'loading[t1] Envoi du fichier… 0%',
      'loading[t1] Envoi du fichier… 25%',
      'loading[t1] Envoi du fichier… 100%',
      'loading[t1] Envoi du fichier… 100%',
      'success[t1] Fichier envoyé',
      'guard off (0)',
    ]);
  });

  it.each([
    ["the answer's error", answerError('Fichier trop volumineux'), 'Fichier trop volumineux'],
    ['the fallback text', new Error('network'), "Échec de l'envoi du fichier"],
  ])('turns the toast into %s on failure and rejects', async (_name, failure, text) => {
    const { ports, log } = fakePorts([[10, 1_000_000]], { fail: failure });
    await expect(uploadWithProgress('/x', new FormData(), 1_000_000, ports)).rejects.toBe(failure);
    expect(log.slice(-2)).toEqual([`error[t1] ${text}`, 'guard off (0)']);
    expect(uploadsInFlight()).toBe(0);
  });

  it('posts a small body without a progress toast; a failure still toasts', async () => {
    const ok = fakePorts([], { ok: 'fait' });
    await expect(uploadWithProgress('/x', new FormData(), 524_287, ok.ports)).resolves.toBe('fait');
    expect(ok.log).toEqual(['guard on (1)', 'post without progress', 'guard off (0)']);

    const bad = fakePorts([], { fail: answerError('Non autorisé') });
    await expect(uploadWithProgress('/x', new FormData(), 100, bad.ports)).rejects.toBeDefined();
    expect(bad.log).toEqual(['guard on (1)', 'post without progress', 'error[new] Non autorisé', 'guard off (0)']);
  });

  it('keeps the page guard while any of two uploads is in flight', async () => {
    let finishFirst!: () => void;
    const log: string[] = [];
    const ports: UploadPorts = {
      post: (path) => (path === '/a' ? new Promise((resolve) => (finishFirst = () => resolve('a'))) : Promise.resolve('b')),
      loading: () => 'id',
      success: () => {},
      error: () => {},
      guard: (on) => void log.push(on ? 'on' : 'off'),
    };
    const first = uploadWithProgress('/a', new FormData(), 10, ports);
    await uploadWithProgress('/b', new FormData(), 10, ports);
    expect(log).toEqual(['on']);
    expect(uploadsInFlight()).toBe(1);
    finishFirst();
    await first;
    expect(log).toEqual(['on', 'off']);
  });
});

describe('multipart body', () => {
  it('puts each file in a `files` part, followed by its `ttl_hours` when it has one', () => {
    const file = (name: string, type: string) => new File(['x'], name, { type });
    const form = attachmentsForm([
      { file: file('a.png', 'image/png'), ttlHours: null },
      { file: file('b.mp4', 'video/mp4'), ttlHours: 24 },
      { file: file('c.webm', 'video/webm'), ttlHours: 720 },
      { file: file('d.txt', 'text/plain'), ttlHours: null },
    ]);
    const parts = [...form.entries()].map(([name, value]) => `${name}=${typeof value === 'string' ? value : value.name}`);
    expect(parts).toEqual(['files=a.png', 'files=b.mp4', 'ttl_hours=24', 'files=c.webm', 'ttl_hours=720', 'files=d.txt']);
  });
});

/** A file of the given size without allocating it. */
function sizedFile(name: string, type: string, size: number): File {
  const file = new File([''], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

function preparePorts(compress: PreparePorts['compress'] = async (f) => f) {
  const refused: string[] = [];
  const notices: string[] = [];
  const compressed: string[] = [];
  const ports: PreparePorts = {
    compress: (f) => (compressed.push(f.name), compress(f)),
    refuse: (t) => void refused.push(t),
    notice: (t) => void notices.push(t),
    preview: (f) => `blob:${f.name}`,
  };
  return { ports, refused, notices, compressed };
}

describe('preparing files', () => {
  it('refuses files over 50 MiB with one toast and adds the others in order', async () => {
    const { ports, refused } = preparePorts();
    const out = await prepareFiles(
      [sizedFile('grand.mov', 'video/quicktime', 62_914_560), sizedFile('petit.pdf', 'application/pdf', 1_048_576), sizedFile('juste.bin', '', 52_428_800)],
      ports,
    );
    expect(refused).toEqual(['grand.mov dépasse la limite de 50 Mo']);
    expect(out.map((a) => [a.file.name, a.ttlHours, a.preview])).toEqual([
      ['petit.pdf', null, null],
      ['juste.bin', null, null],
    ]);
  });

  it('names several refused files and gives videos 24 h and a preview', async () => {
    const { ports, refused } = preparePorts();
    const out = await prepareFiles(
      [sizedFile('a.iso', '', 60_000_000), sizedFile('clip.mp4', 'video/mp4', 10), sizedFile('b.zip', '', 52_428_801), sizedFile('p.png', 'image/png', 10)],
      ports,
    );
    expect(refused).toEqual(['a.iso, b.zip dépassent la limite de 50 Mo']);
    expect(out.map((a) => [a.file.name, a.ttlHours, a.preview])).toEqual([
      ['clip.mp4', 24, 'blob:clip.mp4'],
      ['p.png', null, 'blob:p.png'],
    ]);
  });

  it('recompresses JPEG files from 1.5 MiB, keeps the original when it fails or grows, and tells a saving over 500 000 bytes', async () => {
    const { ports, notices, compressed } = preparePorts(async (f) => {
      if (f.name === 'casse.jpg') throw new Error('decode');
      return sizedFile(f.name, 'image/jpeg', f.name === 'gros.jpg' ? 400_000 : f.size + 1);
    });
    const out = await prepareFiles(
      [
        sizedFile('gros.jpg', 'image/jpeg', 3_145_728),
        sizedFile('seuil.jpg', 'image/jpeg', 1_572_863),
        sizedFile('casse.jpg', 'image/jpeg', 2_000_000),
        sizedFile('pire.jpg', 'image/jpeg', 1_572_864),
        sizedFile('image.png', 'image/png', 5_000_000),
      ],
      ports,
    );
    expect(compressed).toEqual(['gros.jpg', 'casse.jpg', 'pire.jpg']);
    expect(out.map((a) => a.file.size)).toEqual([400_000, 1_572_863, 2_000_000, 1_572_864, 5_000_000]);
    expect(notices).toEqual(['Photo optimisée : 12.7 Mo → 10.1 Mo']);
  });

  it('says nothing when the saving is 500 000 bytes or less', async () => {
    const { ports, notices } = preparePorts(async (f) => sizedFile(f.name, 'image/jpeg', f.size - 500_000));
    await prepareFiles([sizedFile('a.jpg', 'image/jpeg', 2_000_000)], ports);
    expect(notices).toEqual([]);
  });
});

describe('typing notices', () => {
  afterEach(() => vi.useRealTimers());

  it('sends 4 notices over 10 s of continuous typing (at 0, 3, 6 and 9 s)', () => {
    vi.useFakeTimers();
    const sent: number[] = [];
    const notifier = new TypingNotifier(() => sent.push(Date.now()), systemClock);
    const start = Date.now();
    for (let t = 0; t < 10_000; t += 100) {
      notifier.typed('c1');
      vi.advanceTimersByTime(100);
    }
    expect(sent.map((at) => at - start)).toEqual([0, 3000, 6000, 9000]);
  });

  it('announces at once again after a reset', () => {
    vi.useFakeTimers();
    const sent: string[] = [];
    const notifier = new TypingNotifier((id) => sent.push(id), systemClock);
    notifier.typed('c1');
    notifier.typed('c1');
    notifier.reset();
    notifier.typed('c2');
    expect(sent).toEqual(['c1', 'c2']);
  });
});
