import { afterEach, beforeAll } from 'vitest';

/**
 * A screen for components that ask `matchMedia` whether it is narrow: wide unless a test sets
 * `narrow`, and wide again after each test.
 */
export function fakeScreen(): { narrow: boolean } {
  const screen = { narrow: false };
  beforeAll(() => {
    window.matchMedia = ((query: string) => ({
      matches: screen.narrow,
      media: query,
      addEventListener() {},
      removeEventListener() {},
    })) as unknown as typeof window.matchMedia;
  });
  afterEach(() => {
    screen.narrow = false;
  });
  return screen;
}
