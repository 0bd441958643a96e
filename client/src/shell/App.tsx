import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createBrowserRouter } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { Toaster } from 'sonner';
import { routes } from './routes';
// Not the markdown barrel: the renderer and highlighter load with the first screen that shows messages.
import { RichContentContext } from '../messaging/markdown/context';
import { ogPath, type OgPreview } from '../messaging/preview/preview.pure';
import { ApiClient } from '../foundation/api';
import { SERVER_URL } from '../foundation/serviceOrigin';

// Link previews are read by the server: the page may not read another origin.
const fetchPreview = async (address: string): Promise<OgPreview> => (await ApiClient.get<OgPreview>(ogPath(address))).data;
// Uploads named by path live on the service origin, which in desktop mode is not the page's own.
const RICH_CONTENT = { serviceOrigin: SERVER_URL, fetchPreview };

export const queryClient = new QueryClient({
  defaultOptions: { queries: { retry: 1, staleTime: 30_000 } },
});

const router = createBrowserRouter(routes);

const TOAST_STYLE = { background: '#232428', color: '#dcddde', border: '1px solid #40444b' };

export function App() {
  return (
    <QueryClientProvider client={queryClient}>
      <RichContentContext.Provider value={RICH_CONTENT}>
        <RouterProvider router={router} />
      </RichContentContext.Provider>
      <Toaster position="bottom-right" duration={5000} toastOptions={{ style: TOAST_STYLE }} />
    </QueryClientProvider>
  );
}
