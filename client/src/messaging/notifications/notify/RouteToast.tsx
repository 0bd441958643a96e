// A toast that opens its route when clicked.
import { toast } from 'sonner';
import type { RouteToast } from './decide.pure';
import styles from './notify.module.css';

export function showRouteToast(t: RouteToast, open: (route: string) => void): void {
  const route = t.route;
  if (!route) {
    toast(t.text, { duration: t.duration });
    return;
  }
  const toastId = toast(
    <button
      type="button"
      className={styles.open}
      onClick={() => {
        open(route);
        toast.dismiss(toastId);
      }}
    >
      {t.text}
    </button>,
    { duration: t.duration },
  );
}
