// Hands code blocks to a worker one at a time, so that no block can hold up the page: a block
// that overruns its budget costs the worker its life and is shown as written. Where no worker can
// start, the page's own thread takes the small blocks only.
import { systemClock, type Clock, type TimerHandle } from '@/foundation/clock';
import { canonicalLanguage, fitsInline, MAX_HIGHLIGHT_CHARS, PLAIN, type HighlightResult } from './highlight.pure';

export interface HighlightRequest {
  id: number;
  code: string;
  lang: string;
}

export type HighlightReply = { t: 'ready' } | { t: 'result'; id: number; result: HighlightResult };

/** What the highlighter uses of a Worker; tests hand in a fake. */
export interface WorkerLike {
  onmessage: ((e: { data: HighlightReply }) => void) | null;
  onerror: ((e: { preventDefault(): void }) => void) | null;
  postMessage(request: HighlightRequest): void;
  terminate(): void;
}

export interface Engine {
  highlightBlock(code: string, lang: string): HighlightResult;
}

export interface HighlighterOptions {
  /** Throws when the page cannot start a worker. */
  createWorker: () => WorkerLike;
  /** The grammars on the page's own thread, loaded only when no worker can run. */
  loadEngine: () => Promise<Engine>;
  /** How long one block may take in the worker. */
  budgetMs?: number;
  /** How long a new worker may take to load before the page stops waiting for workers. */
  readyMs?: number;
  /** Runs the deadlines above and the page's own turns; the system's by default. */
  clock?: Clock;
}

const BUDGET_MS = 3000;
const READY_MS = 20_000;
// Blocks come back as the timeline remounts rows; a verdict is kept rather than worked out again.
const CACHE_CHARS = 4_000_000;

interface Job {
  id: number;
  code: string;
  lang: string;
  key: string;
  resolve: (r: HighlightResult) => void;
}

class ResultCache {
  private readonly map = new Map<string, HighlightResult>();
  private chars = 0;

  get(key: string): HighlightResult | undefined {
    const hit = this.map.get(key);
    if (hit) {
      this.map.delete(key);
      this.map.set(key, hit);
    }
    return hit;
  }

  set(key: string, value: HighlightResult): void {
    if (this.map.has(key)) return;
    this.map.set(key, value);
    this.chars += key.length + (value.html?.length ?? 0);
    for (const [k, v] of this.map) {
      if (this.chars <= CACHE_CHARS || k === key) break;
      this.map.delete(k);
      this.chars -= k.length + (v.html?.length ?? 0);
    }
  }
}

export class Highlighter {
  private readonly queue: Job[] = [];
  private readonly cache = new ResultCache();
  private current: Job | null = null;
  private worker: WorkerLike | null = null;
  private ready = false;
  private everReady = false;
  private inline = false;
  private timer: TimerHandle | undefined;
  private engine: Promise<Engine> | null = null;
  private nextId = 1;
  private readonly budgetMs: number;
  private readonly readyMs: number;
  private readonly clock: Clock;

  constructor(private readonly options: HighlighterOptions) {
    this.budgetMs = options.budgetMs ?? BUDGET_MS;
    this.readyMs = options.readyMs ?? READY_MS;
    this.clock = options.clock ?? systemClock;
  }

  /** Resolves with the block's HTML, or with a plain verdict; an aborted request that has not started is dropped. */
  highlight(code: string, lang: string, signal?: AbortSignal): Promise<HighlightResult> {
    if (code.length > MAX_HIGHLIGHT_CHARS) return Promise.resolve(PLAIN);
    // Unknown labels all end in detection: one entry serves them.
    const key = `${canonicalLanguage(lang) ?? ''}\n${code}`;
    const hit = this.cache.get(key);
    if (hit) return Promise.resolve(hit);
    if (signal?.aborted) return Promise.resolve(PLAIN);
    return new Promise((resolve) => {
      const job: Job = { id: this.nextId++, code, lang, key, resolve };
      this.queue.push(job);
      signal?.addEventListener(
        'abort',
        () => {
          const i = this.queue.indexOf(job);
          if (i < 0) return;
          this.queue.splice(i, 1);
          resolve(PLAIN);
        },
        { once: true },
      );
      this.pump();
    });
  }

  private pump(): void {
    if (this.current || this.queue.length === 0) return;
    if (!this.inline && !this.worker) this.startWorker();
    if (this.inline) {
      this.runInline(this.queue.shift()!);
      return;
    }
    if (!this.ready) return;
    const job = this.queue.shift()!;
    this.current = job;
    this.timer = this.clock.setTimeout(() => this.overrun(), this.budgetMs);
    this.worker!.postMessage({ id: job.id, code: job.code, lang: job.lang });
  }

  private startWorker(): void {
    let w: WorkerLike;
    try {
      w = this.options.createWorker();
    } catch {
      this.inline = true;
      return;
    }
    this.worker = w;
    this.ready = false;
    w.onmessage = (e) => this.onReply(w, e.data);
    w.onerror = (e) => {
      e.preventDefault();
      this.onWorkerError(w);
    };
    this.timer = this.clock.setTimeout(() => this.onWorkerError(w), this.readyMs);
  }

  private onReply(w: WorkerLike, reply: HighlightReply): void {
    if (w !== this.worker) return;
    if (reply.t === 'ready') {
      this.clock.clearTimeout(this.timer);
      this.ready = true;
      this.everReady = true;
      this.pump();
      return;
    }
    const job = this.current;
    if (!job || reply.id !== job.id) return;
    this.clock.clearTimeout(this.timer);
    this.current = null;
    this.finish(job, reply.result);
    this.pump();
  }

  /** The block in the worker took too long: only ending the worker stops it. */
  private overrun(): void {
    const job = this.current;
    this.dropWorker();
    if (job) this.finish(job, PLAIN);
    this.pump();
  }

  private onWorkerError(w: WorkerLike): void {
    if (w !== this.worker) return;
    const job = this.current;
    // A worker that never answered cannot run here (policy, scheme or missing file).
    if (!this.everReady) this.inline = true;
    this.dropWorker();
    if (job) this.finish(job, PLAIN);
    this.pump();
  }

  private dropWorker(): void {
    this.clock.clearTimeout(this.timer);
    this.worker?.terminate();
    this.worker = null;
    this.ready = false;
    this.current = null;
  }

  private runInline(job: Job): void {
    if (!fitsInline(job.code)) {
      this.finish(job, PLAIN);
      this.pump();
      return;
    }
    this.current = job;
    this.engine ??= this.options.loadEngine();
    const done = (result: HighlightResult) => {
      this.current = null;
      this.finish(job, result);
      this.pump();
    };
    this.engine.then(
      // One block per task, so that several blocks do not add up to one long task.
      (engine) =>
        this.clock.setTimeout(() => {
          let result = PLAIN;
          try {
            result = engine.highlightBlock(job.code, job.lang);
          } catch {
            // shown as written
          }
          done(result);
        }, 0),
      () => done(PLAIN),
    );
  }

  private finish(job: Job, result: HighlightResult): void {
    this.cache.set(job.key, result);
    job.resolve(result);
  }
}

let shared: Highlighter | null = null;

/** The page's one highlighter. */
export function sharedHighlighter(): Highlighter {
  shared ??= new Highlighter({
    createWorker: () => {
      if (typeof Worker === 'undefined') throw new Error('no worker here');
      return new Worker(new URL('./highlight.worker.ts', import.meta.url), { type: 'module' }) as unknown as WorkerLike;
    },
    loadEngine: () => import('./highlight.engine'),
  });
  return shared;
}
