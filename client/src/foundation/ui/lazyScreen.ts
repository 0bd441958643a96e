import { createElement, lazy as reactLazy, type ComponentProps, type ComponentType } from 'react';

// Screens whose last load failed, each with the way to start it afresh.
const failed = new Set<() => void>();

/**
 * Called once an error screen has replaced a failed screen: its next drawing ("Réessayer", or a
 * later visit) loads it again. Not sooner, or React would retry the suspended screen forever.
 */
export function forgetFailedLoads(): void {
  const resets = [...failed];
  failed.clear();
  for (const reset of resets) reset();
}

/**
 * A screen loaded on first use, like React's `lazy`, except that a failed load is not kept for
 * good: after a lost connection or a new deployment the screen can still be drawn without a reload.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the same constraint as React's own lazy
export function lazy<T extends ComponentType<any>>(load: () => Promise<{ default: T }>): ComponentType<ComponentProps<T>> {
  const fresh = () =>
    reactLazy(() =>
      load().catch((err: unknown) => {
        failed.add(reset);
        throw err;
      }),
    );
  const reset = () => {
    current = fresh();
  };
  let current = fresh();
  function LazyScreen(props: ComponentProps<T>) {
    return createElement(current, props);
  }
  return LazyScreen;
}
