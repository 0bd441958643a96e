import { useEffect, useRef, useState } from 'react';
import { isSoftwareRenderer, wants3DLogo } from './logoPolicy.pure';

/** True when WebGL runs on a graphics processor; a software renderer would take the processor. */
function hasFastWebGL(): boolean {
  try {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl', { failIfMajorPerformanceCaveat: true });
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? (gl.getParameter(info.UNMASKED_RENDERER_WEBGL) as unknown) : null;
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return !isSoftwareRenderer(typeof renderer === 'string' ? renderer : null);
  } catch {
    return false;
  }
}

/** Runs `fn` once the page has loaded and the main thread has nothing else to do. */
function whenIdle(fn: () => void): () => void {
  let handle: number | undefined;
  let timer: number | undefined;
  const schedule = () => {
    if (typeof window.requestIdleCallback === 'function') handle = window.requestIdleCallback(fn, { timeout: 4000 });
    else timer = window.setTimeout(fn, 1500);
  };
  if (document.readyState === 'complete') schedule();
  else window.addEventListener('load', schedule, { once: true });
  return () => {
    window.removeEventListener('load', schedule);
    if (handle !== undefined) window.cancelIdleCallback(handle);
    window.clearTimeout(timer);
  };
}

/**
 * The decorative 3D mark. The static picture shows at once and stays under reduced motion or
 * without a graphics processor; otherwise three.js loads when the page is idle and replaces it.
 */
const prefersReducedMotion = () => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;

/** 'waiting' until the page is idle; then the picture stays ('static') or the scene replaces it ('3d'). */
type LogoPlan = 'waiting' | 'static' | '3d';

export function Logo3D({ size = 56 }: { size?: number }) {
  const host = useRef<HTMLDivElement>(null);
  const [plan, setPlan] = useState<LogoPlan>(() => (prefersReducedMotion() ? 'static' : 'waiting'));

  useEffect(() => {
    const el = host.current;
    if (!el || prefersReducedMotion()) return;
    let disposed = false;
    let scene: { dispose(): void } | null = null;
    const cancelIdle = whenIdle(() => {
      // Even the probe costs a WebGL context: it waits for idle time too.
      if (disposed) return;
      if (!wants3DLogo({ reducedMotion: prefersReducedMotion(), fastWebGL: hasFastWebGL() })) {
        setPlan('static');
        return;
      }
      import('./logoScene')
        .then(({ mountLogoScene }) => {
          if (disposed) return;
          scene = mountLogoScene(el, size, {
            // Too costly on this machine: back to the picture.
            onTooSlow: () => {
              scene?.dispose();
              scene = null;
              setPlan('static');
            },
          });
          setPlan('3d');
        })
        .catch((err: unknown) => {
          console.warn('[logo] 3D logo unavailable', err);
          if (!disposed) setPlan('static');
        });
    });
    return () => {
      disposed = true;
      cancelIdle();
      scene?.dispose();
    };
  }, [size]);

  const live = plan === '3d';
  return (
    <div ref={host} style={{ width: size, height: size, position: 'relative' }} aria-hidden="true" data-logo={live ? '3d' : 'static'} data-logo-plan={plan}>
      {!live && <img src="/icon.svg" alt="" width={size} height={size} />}
    </div>
  );
}
