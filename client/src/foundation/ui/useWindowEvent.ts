import { useEffect, useRef } from 'react';

/** Listens to a named window event (such as "lumenwick:create-server") while mounted. */
export function useWindowEvent(name: string, handler: () => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    const fn = () => latest.current();
    window.addEventListener(name, fn);
    return () => window.removeEventListener(name, fn);
  }, [name]);
}
