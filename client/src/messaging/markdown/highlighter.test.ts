import type { Clock, TimerHandle } from '@/foundation/clock';
import { Highlighter, type Engine, type HighlightReply, type HighlightRequest, type WorkerLike } from './highlighter';
import { INLINE_MAX_LINE, MAX_HIGHLIGHT_CHARS, type HighlightResult } from './highlight.pure';

/** A worker the test answers by hand. */
class FakeWorker implements WorkerLike {
  onmessage: ((e: { data: HighlightReply }) => void) | null = null;
  onerror: ((e: { preventDefault(): void }) => void) | null = null;
  posted: HighlightRequest[] = [];
  terminated = false;
  postMessage(request: HighlightRequest): void {
    this.posted.push(request);
  }
  terminate(): void {
    this.terminated = true;
  }
  ready(): void {
    this.onmessage?.({ data: { t: 'ready' } });
  }
  answer(i: number, html: string | null): void {
    this.onmessage?.({ data: { t: 'result', id: this.posted[i]!.id, result: { html, language: html ? 'python' : null } } });
  }
  fail(): void {
    this.onerror?.({ preventDefault() {} });
  }
}

const BUDGET = 3000;
const READY = 20_000;

function setup(createWorker?: () => WorkerLike, clock?: Clock) {
  const workers: FakeWorker[] = [];
  const engine: Engine = { highlightBlock: vi.fn((code: string) => ({ html: `<i>${code}</i>`, language: 'python' as const })) };
  const loadEngine = vi.fn(() => Promise.resolve(engine));
  const h = new Highlighter({
    createWorker:
      createWorker ??
      (() => {
        const w = new FakeWorker();
        workers.push(w);
        return w;
      }),
    loadEngine,
    budgetMs: BUDGET,
    readyMs: READY,
    clock,
  });
  return { h, workers, engine, loadEngine };
}

/** Settles a promise's state without waiting for it. */
function watch(p: Promise<HighlightResult>) {
  const seen: { result?: HighlightResult } = {};
  void p.then((r) => (seen.result = r));
  return seen;
}

// Far below the budget and the loading deadline.
const flush = () => vi.advanceTimersByTimeAsync(10);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('highlighting in a worker', () => {
  it('waits for the worker to load, then sends one block at a time', async () => {
    const { h, workers } = setup();
    const a = watch(h.highlight('a = 1', 'py'));
    const b = watch(h.highlight('b = 2', ''));
    expect(workers).toHaveLength(1);
    expect(workers[0]!.posted).toEqual([]);
    workers[0]!.ready();
    expect(workers[0]!.posted.map((r) => [r.code, r.lang])).toEqual([['a = 1', 'py']]);
    workers[0]!.answer(0, '<b>a</b>');
    await flush();
    expect(a.result).toEqual({ html: '<b>a</b>', language: 'python' });
    expect(workers[0]!.posted.map((r) => r.code)).toEqual(['a = 1', 'b = 2']);
    workers[0]!.answer(1, null);
    await flush();
    expect(b.result).toEqual({ html: null, language: null });
  });

  it('keeps verdicts: the same block again costs nothing, and labels the highlighter does not know share one', async () => {
    const { h, workers } = setup();
    const first = watch(h.highlight('x', 'inconnu'));
    workers[0]!.ready();
    workers[0]!.answer(0, '<x>');
    await flush();
    expect(first.result?.html).toBe('<x>');
    for (const label of ['inconnu', '', 'constructor', '__proto__']) {
      expect((await h.highlight('x', label)).html).toBe('<x>');
    }
    expect(workers[0]!.posted).toHaveLength(1);
  });

  it('a block over its budget ends the worker, is shown as written, and the next block gets a new worker', async () => {
    const { h, workers } = setup();
    const slow = watch(h.highlight('x'.repeat(20_000), 'java'));
    const next = watch(h.highlight('b = 2', 'py'));
    workers[0]!.ready();
    await vi.advanceTimersByTimeAsync(BUDGET - 1);
    expect(slow.result).toBeUndefined();
    expect(workers[0]!.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(slow.result).toEqual({ html: null, language: null });
    expect(workers[0]!.terminated).toBe(true);
    // A late answer from the ended worker changes nothing.
    workers[0]!.answer(0, '<late>');
    expect(workers).toHaveLength(2);
    workers[1]!.ready();
    expect(workers[1]!.posted.map((r) => r.code)).toEqual(['b = 2']);
    workers[1]!.answer(0, '<b>');
    await flush();
    expect(next.result?.html).toBe('<b>');
    // The overrun is remembered, not tried again.
    expect((await h.highlight('x'.repeat(20_000), 'java')).html).toBeNull();
    expect(workers[1]!.posted).toHaveLength(1);
  });

  it('a block past the size limit is plain without starting a worker', async () => {
    const { h, workers } = setup();
    expect(await h.highlight('x'.repeat(MAX_HIGHLIGHT_CHARS + 1), 'js')).toEqual({ html: null, language: null });
    expect(workers).toEqual([]);
  });

  it('a request given up before it was sent is never sent', async () => {
    const { h, workers } = setup();
    const abort = new AbortController();
    const gone = watch(h.highlight('a', 'py', abort.signal));
    abort.abort();
    await flush();
    expect(gone.result).toEqual({ html: null, language: null });
    workers[0]!.ready();
    expect(workers[0]!.posted).toEqual([]);
  });

  it('a worker that fails during a block costs that block only', async () => {
    const { h, workers } = setup();
    const a = watch(h.highlight('a', 'py'));
    const b = watch(h.highlight('b', 'py'));
    workers[0]!.ready();
    workers[0]!.fail();
    await flush();
    expect(a.result).toEqual({ html: null, language: null });
    workers[1]!.ready();
    workers[1]!.answer(0, '<b>');
    await flush();
    expect(b.result?.html).toBe('<b>');
  });
});

describe('without a worker', () => {
  const small = 'a = 1\nb = 2';
  const longLine = `ok\n${'x'.repeat(INLINE_MAX_LINE + 1)}`;

  it('the page highlights small blocks itself, in tasks of their own, and leaves others plain', async () => {
    const { h, engine, loadEngine } = setup(() => {
      throw new Error('no worker here');
    });
    const a = watch(h.highlight(small, 'py'));
    const b = watch(h.highlight(longLine, 'py'));
    const c = watch(h.highlight('c = 3', 'py'));
    await Promise.resolve();
    await Promise.resolve();
    // Loaded, but the block waits for a task of its own.
    expect(engine.highlightBlock).not.toHaveBeenCalled();
    await flush();
    expect(a.result).toEqual({ html: `<i>${small}</i>`, language: 'python' });
    expect(b.result).toEqual({ html: null, language: null });
    expect(c.result?.html).toBe('<i>c = 3</i>');
    expect(vi.mocked(engine.highlightBlock).mock.calls.map((call) => call[0])).toEqual([small, 'c = 3']);
    expect(loadEngine).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the worker script fails to load', (w: FakeWorker) => w.fail()],
    ['the worker never says it is ready', () => vi.advanceTimersByTime(READY)],
  ])('%s: the page takes over', async (_n, breakIt) => {
    const { h, workers, engine } = setup();
    const a = watch(h.highlight(small, 'py'));
    breakIt(workers[0]!);
    await flush();
    expect(workers[0]!.terminated).toBe(true);
    expect(a.result?.html).toBe(`<i>${small}</i>`);
    const d = watch(h.highlight('d = 4', 'py'));
    await flush();
    expect(d.result?.html).toBe('<i>d = 4</i>');
    expect(workers).toHaveLength(1);
    expect(engine.highlightBlock).toHaveBeenCalledTimes(2);
  });
});

/** A clock whose time moves only when the test says so. */
class ManualClock implements Clock {
  private time = 0;
  private readonly timers = new Map<TimerHandle, { at: number; fn: () => void }>();
  private nextHandle = 1;
  now(): number {
    return this.time;
  }
  setTimeout(fn: () => void, ms: number): TimerHandle {
    const handle = this.nextHandle++;
    this.timers.set(handle, { at: this.time + ms, fn });
    return handle;
  }
  clearTimeout(handle: TimerHandle): void {
    this.timers.delete(handle);
  }
  setInterval(): TimerHandle {
    throw new Error('not used here');
  }
  clearInterval(): void {}
  get pending(): number {
    return this.timers.size;
  }
  advance(ms: number): void {
    this.time += ms;
    for (const [handle, t] of [...this.timers].sort((a, b) => a[1].at - b[1].at)) {
      if (t.at > this.time || !this.timers.has(handle)) continue;
      this.timers.delete(handle);
      t.fn();
    }
  }
}

describe('a clock handed in', () => {
  it('carries the loading deadline and the budget: the page timers are never used', async () => {
    const clock = new ManualClock();
    const { h, workers } = setup(undefined, clock);
    const slow = watch(h.highlight('x'.repeat(20_000), 'java'));
    expect(clock.pending).toBe(1);
    workers[0]!.ready();
    // The loading deadline was cleared on that clock; the block's budget now runs on it.
    expect(clock.pending).toBe(1);
    clock.advance(BUDGET - 1);
    await Promise.resolve();
    expect(slow.result).toBeUndefined();
    expect(workers[0]!.terminated).toBe(false);
    clock.advance(1);
    await Promise.resolve();
    expect(slow.result).toEqual({ html: null, language: null });
    expect(workers[0]!.terminated).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});
