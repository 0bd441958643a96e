import { useState } from 'react';
import { createBrowserRouter } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { Toaster } from 'sonner';
import { SERVER_URL } from '@/foundation/serviceOrigin';
// The barrel exports no renderer: it loads with the first screen that shows messages.
import { fetchPreview, RichContentContext } from '@/messaging';
import { ClientProvider, type Client } from './client';
import { routes } from './routes';
import './global.css';

// Uploads named by path live on the service origin, which in desktop mode is not the page's own.
const RICH_CONTENT = { serviceOrigin: SERVER_URL, fetchPreview };

const TOAST_STYLE = { background: '#232428', color: '#dcddde', border: '1px solid #40444b' };

export function App({ client }: { client: Client }) {
  const [router] = useState(() => createBrowserRouter(routes));
  return (
    <ClientProvider client={client}>
      <RichContentContext.Provider value={RICH_CONTENT}>
        <RouterProvider router={router} />
      </RichContentContext.Provider>
      <Toaster position="bottom-right" duration={5000} toastOptions={{ style: TOAST_STYLE }} />
    </ClientProvider>
  );
}
