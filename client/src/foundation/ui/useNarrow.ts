// The narrow layout (phones, a small window): below this width the screens fold their side panels.
import { useEffect, useState } from 'react';

export const NARROW_BREAKPOINT_PX = 768;

export function useNarrow(): boolean {
  const query = `(max-width: ${NARROW_BREAKPOINT_PX - 0.02}px)`;
  const [narrow, setNarrow] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const mq = window.matchMedia(query);
    const on = () => setNarrow(mq.matches);
    mq.addEventListener('change', on);
    return () => mq.removeEventListener('change', on);
  }, [query]);
  return narrow;
}
