import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { startPageIconAnimation } from './foundation/pageIcon';
import { App } from './shell/App';
import './shell/global.css';

startPageIconAnimation();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
