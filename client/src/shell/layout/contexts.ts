import { createContext, useContext, useLayoutEffect } from 'react';

// What the signed-in layout shares with the screens inside it.
export interface DrawerContextValue {
  sidebarOpen: boolean;
  openSidebar(): void;
  closeSidebar(): void;
  /**
   * A screen that draws its own button to the navigation claims it, so that narrow screens do not
   * get the layout's as well. Returns the release.
   */
  claimNavigationButton(): () => void;
}
export interface SplitContextValue {
  splitChannelId: string | null;
  setSplitChannelId(id: string | null): void;
}

export const DrawerContext = createContext<DrawerContextValue>({
  sidebarOpen: false,
  openSidebar: () => {},
  closeSidebar: () => {},
  claimNavigationButton: () => () => {},
});
export const SplitContext = createContext<SplitContextValue>({ splitChannelId: null, setSplitChannelId: () => {} });

export const useDrawer = () => useContext(DrawerContext);
export const useSplit = () => useContext(SplitContext);

/** Called by a screen that shows its own "Ouvrir la navigation" button on narrow screens. */
export function useOwnNavigationButton(): void {
  const { claimNavigationButton } = useDrawer();
  // Before paint, so the layout's button never flashes beside the screen's own.
  useLayoutEffect(() => claimNavigationButton(), [claimNavigationButton]);
}
