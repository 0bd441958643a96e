import { useEffect } from 'react';
import { screenTitle, titleAfterScreen } from './saved.pure';

/** Sets the window title while the screen is shown, keeping the unread count in front. */
export function useScreenTitle(name: string): void {
  useEffect(() => {
    document.title = screenTitle(document.title, name);
    return () => {
      document.title = titleAfterScreen(document.title);
    };
  }, [name]);
}
