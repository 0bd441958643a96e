import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { startPageIconAnimation } from '@/foundation/pageIcon';
import { App, checkSessionOnce, createClient } from '@/shell';

startPageIconAnimation();

// The offline cache of the built files; development serves unhashed sources, so not there.
if (import.meta.env.PROD && 'serviceWorker' in navigator) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('/sw.js').catch(() => {});
  });
}

const client = createClient();
checkSessionOnce(client.stores.auth);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App client={client} />
    </StrictMode>,
  );
}
