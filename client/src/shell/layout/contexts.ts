import { createContext, useContext } from 'react';

// What the signed-in layout shares with the screens inside it.
export interface DrawerContextValue {
  sidebarOpen: boolean;
  openSidebar(): void;
  closeSidebar(): void;
}
export interface SplitContextValue {
  splitChannelId: string | null;
  setSplitChannelId(id: string | null): void;
}

export const DrawerContext = createContext<DrawerContextValue>({ sidebarOpen: false, openSidebar: () => {}, closeSidebar: () => {} });
export const SplitContext = createContext<SplitContextValue>({ splitChannelId: null, setSplitChannelId: () => {} });

export const useDrawer = () => useContext(DrawerContext);
export const useSplit = () => useContext(SplitContext);
