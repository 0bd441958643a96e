import { useEffect, useRef, useState } from 'react';

function hasWebGL(): boolean {
  try {
    const canvas = document.createElement('canvas');
    return Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'));
  } catch {
    return false;
  }
}

/**
 * The decorative 3D mark. The static picture shows at once; three.js loads afterwards and
 * replaces it only when the page can draw WebGL, so the form never waits for it.
 */
export function Logo3D({ size = 56 }: { size?: number }) {
  const host = useRef<HTMLDivElement>(null);
  const [live, setLive] = useState(false);

  useEffect(() => {
    const el = host.current;
    if (!el || !hasWebGL()) return;
    let disposed = false;
    let scene: { dispose(): void } | null = null;
    const still = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
    import('./logoScene')
      .then(({ mountLogoScene }) => {
        if (disposed) return;
        scene = mountLogoScene(el, size, !still);
        setLive(true);
      })
      .catch((err: unknown) => {
        console.warn('[logo] 3D logo unavailable', err);
      });
    return () => {
      disposed = true;
      scene?.dispose();
    };
  }, [size]);

  return (
    <div ref={host} style={{ width: size, height: size, position: 'relative' }} aria-hidden="true" data-logo={live ? '3d' : 'static'}>
      {!live && <img src="/icon.svg" alt="" width={size} height={size} />}
    </div>
  );
}
