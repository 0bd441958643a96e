// When the decorative 3D logo may cost the page anything. It is an ornament: on a machine that
// would feel it, the static picture stays.

export interface LogoConditions {
  /** The user asked the system for less motion. */
  reducedMotion: boolean;
  /** WebGL runs on a real graphics processor (not a software fallback that takes the CPU). */
  fastWebGL: boolean;
}

export function wants3DLogo({ reducedMotion, fastWebGL }: LogoConditions): boolean {
  return !reducedMotion && fastWebGL;
}

// Renderers that draw WebGL with the processor: the browser may not flag them as slow.
const SOFTWARE_RENDERERS = /swiftshader|llvmpipe|softpipe|software|basic render/i;

/** Whether the renderer WebGL names (when it names one) is a software fallback. */
export function isSoftwareRenderer(name: string | null | undefined): boolean {
  return typeof name === 'string' && SOFTWARE_RENDERERS.test(name);
}

export const FRAME_SAMPLE = 30;
export const FRAME_BUDGET_MS = 6;

/**
 * Watches what the first frames cost the main thread: past the budget on average, the animation
 * stops ('over'); once enough frames stayed within it, watching ends ('ok').
 */
export class FrameBudget {
  private spent = 0;
  private frames = 0;

  constructor(
    private readonly sample = FRAME_SAMPLE,
    private readonly budgetMs = FRAME_BUDGET_MS,
  ) {}

  record(ms: number): 'pending' | 'ok' | 'over' {
    if (this.frames >= this.sample) return 'ok';
    this.spent += ms;
    this.frames += 1;
    if (this.frames < this.sample) return 'pending';
    return this.spent / this.frames > this.budgetMs ? 'over' : 'ok';
  }
}

/** Frames are drawn at most this often: the mark moves slowly, and every frame is CPU spent. */
export const FRAME_INTERVAL_MS = 1000 / 30;
