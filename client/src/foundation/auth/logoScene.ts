import {
  AdditiveBlending,
  AmbientLight,
  BufferAttribute,
  BufferGeometry,
  DirectionalLight,
  ExtrudeGeometry,
  Group,
  Mesh,
  MeshStandardMaterial,
  PerspectiveCamera,
  Points,
  PointsMaterial,
  Scene,
  Shape,
  WebGLRenderer,
} from 'three';
import { FRAME_INTERVAL_MS, FrameBudget } from './logoPolicy.pure';

const SPARK_COUNT = 24;

/** The mark: a flame drawn as one closed outline, on a 64-unit grid centred on the origin. */
function flameShape(scale: number): Shape {
  const s = new Shape();
  const p = (x: number, y: number): [number, number] => [((x - 32) / 32) * scale, ((32 - y) / 32) * scale];
  s.moveTo(...p(32, 10));
  s.bezierCurveTo(...p(45, 30), ...p(46, 44), ...p(32, 50));
  s.bezierCurveTo(...p(18, 44), ...p(19, 30), ...p(32, 10));
  return s;
}

export interface LogoScene {
  dispose(): void;
}

export interface LogoSceneOptions {
  /** The first frames cost more than the page can spare; the caller should dispose the scene. */
  onTooSlow(): void;
}

/**
 * Draws the spinning mark with its sparks into `host`, only while it can be seen. Throws when the
 * page has no fast WebGL, so that the caller keeps its static picture.
 */
export function mountLogoScene(host: HTMLElement, size: number, options: LogoSceneOptions): LogoScene {
  const renderer = new WebGLRenderer({ antialias: true, alpha: true, failIfMajorPerformanceCaveat: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.setSize(size, size);
  host.appendChild(renderer.domElement);

  const scene = new Scene();
  const camera = new PerspectiveCamera(35, 1, 0.1, 20);
  camera.position.set(0, 0, 3.1);

  const mark = new Group();
  const outer = new ExtrudeGeometry(flameShape(1), { depth: 0.32, bevelEnabled: true, bevelSize: 0.05, bevelThickness: 0.06, bevelSegments: 3 });
  outer.center();
  const inner = new ExtrudeGeometry(flameShape(0.55), { depth: 0.4, bevelEnabled: true, bevelSize: 0.03, bevelThickness: 0.04, bevelSegments: 2 });
  inner.center();
  inner.translate(0, -0.28, 0.02);
  const outerMat = new MeshStandardMaterial({ color: 0xff7a1a, emissive: 0x7a2a00, roughness: 0.35, metalness: 0.1 });
  const innerMat = new MeshStandardMaterial({ color: 0xffd46b, emissive: 0x8a6a10, roughness: 0.3 });
  mark.add(new Mesh(outer, outerMat), new Mesh(inner, innerMat));
  scene.add(mark);

  const positions = new Float32Array(SPARK_COUNT * 3);
  const phases = Array.from({ length: SPARK_COUNT }, (_, i) => (i / SPARK_COUNT) * Math.PI * 2);
  const sparkGeo = new BufferGeometry();
  sparkGeo.setAttribute('position', new BufferAttribute(positions, 3));
  const sparkMat = new PointsMaterial({ color: 0xffe2a0, size: 0.07, transparent: true, opacity: 0.9, blending: AdditiveBlending, depthWrite: false });
  scene.add(new Points(sparkGeo, sparkMat));

  scene.add(new AmbientLight(0xffffff, 0.6));
  const key = new DirectionalLight(0xffffff, 1.6);
  key.position.set(2, 3, 4);
  scene.add(key);

  let raf = 0;
  let last = -Infinity;
  let onScreen = true;
  const budget = new FrameBudget();
  const draw = (t: number) => {
    mark.rotation.y = Math.sin(t / 1400) * 0.6;
    for (let i = 0; i < SPARK_COUNT; i++) {
      const a = (phases[i] ?? 0) + t / 1800;
      const rise = ((t / 2600 + i / SPARK_COUNT) % 1) * 2.2 - 1.1;
      positions[i * 3] = Math.cos(a) * 1.15;
      positions[i * 3 + 1] = rise;
      positions[i * 3 + 2] = Math.sin(a) * 0.6;
    }
    sparkGeo.attributes.position!.needsUpdate = true;
    renderer.render(scene, camera);
  };
  const loop = (t: number) => {
    raf = 0;
    if (t - last >= FRAME_INTERVAL_MS) {
      last = t;
      const start = performance.now();
      draw(t);
      if (budget.record(performance.now() - start) === 'over') {
        options.onTooSlow();
        return;
      }
    }
    resume();
  };
  // Hidden tabs get no frames anyway; a logo scrolled out of view should not get any either.
  function resume() {
    if (raf === 0 && onScreen && document.visibilityState === 'visible') raf = requestAnimationFrame(loop);
  }
  function pause() {
    cancelAnimationFrame(raf);
    raf = 0;
  }
  const onVisibility = () => (document.visibilityState === 'visible' ? resume() : pause());
  document.addEventListener('visibilitychange', onVisibility);
  const watcher =
    typeof IntersectionObserver === 'undefined'
      ? null
      : new IntersectionObserver((entries) => {
          onScreen = entries.some((e) => e.isIntersecting);
          if (onScreen) resume();
          else pause();
        });
  watcher?.observe(host);
  draw(0);
  resume();

  return {
    dispose() {
      pause();
      document.removeEventListener('visibilitychange', onVisibility);
      watcher?.disconnect();
      outer.dispose();
      inner.dispose();
      outerMat.dispose();
      innerMat.dispose();
      sparkGeo.dispose();
      sparkMat.dispose();
      renderer.dispose();
      renderer.domElement.remove();
    },
  };
}
