import { createContext, useContext, type Provider } from 'react';

/**
 * A context for what the composition root creates once and hands to the screens (stores, the
 * query cache). Reading it outside its provider is a wiring fault, said at once.
 */
export function serviceContext<T>(name: string): [Provider<T | null>, () => T] {
  const context = createContext<T | null>(null);
  context.displayName = name;
  const use = (): T => {
    const value = useContext(context);
    if (value === null) throw new Error(`${name} is not provided: render inside the client's providers`);
    return value;
  };
  return [context.Provider, use];
}
