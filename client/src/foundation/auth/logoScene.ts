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

/**
 * Draws the spinning mark with its sparks into `host`. Throws when the page has no WebGL,
 * so that the caller keeps its static picture.
 */
export function mountLogoScene(host: HTMLElement, size: number, animate: boolean): LogoScene {
  const renderer = new WebGLRenderer({ antialias: true, alpha: true, failIfMajorPerformanceCaveat: false });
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
    draw(t);
    raf = requestAnimationFrame(loop);
  };
  if (animate) raf = requestAnimationFrame(loop);
  else draw(0);

  return {
    dispose() {
      cancelAnimationFrame(raf);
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
