// The application frame, as the entry script starts it.
export { App } from './App';
export { checkSessionOnce } from './AppRoot';
export { createClient, ClientProvider, type Client } from './client';
