// Reading a store that may change hundreds of times a second (a busy channel's live messages):
// a change is drawn at once, but at most once a frame; what comes later in the same frame is
// drawn with the next one. A plain store hook would draw the whole screen again per change.
import { useEffect, useState } from 'react';
import type { StoreApi } from 'zustand';

export function useFramedSelector<S, T>(store: StoreApi<S>, select: (state: S) => T, equal: (a: T, b: T) => boolean, key: string): T {
  const [shown, setShown] = useState(() => ({ key, value: select(store.getState()) }));
  useEffect(() => {
    let frame = 0;
    let waiting = false;
    const draw = () => {
      const value = select(store.getState());
      setShown((s) => (s.key === key && equal(s.value, value) ? s : { key, value }));
    };
    const endFrame = () => {
      frame = 0;
      if (!waiting) return;
      waiting = false;
      draw();
      frame = requestAnimationFrame(endFrame);
    };
    // What changed between the first drawing and this subscription.
    draw();
    const unsubscribe = store.subscribe((state, previous) => {
      if (equal(select(state), select(previous))) return;
      if (frame) {
        waiting = true;
        return;
      }
      draw();
      frame = requestAnimationFrame(endFrame);
    });
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
    };
    // `select` and `equal` are read through `key`: a new key is a new selection.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, key]);
  return shown.key === key ? shown.value : select(store.getState());
}
