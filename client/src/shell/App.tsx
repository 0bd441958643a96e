import { IS_DESKTOP } from '../foundation/desktop';

// The application frame grows with the screens of later work; for now it proves the boot.
export function App() {
  return (
    <main className="boot" data-mode={IS_DESKTOP ? 'desktop' : 'browser'}>
      <img src="/icon.svg" alt="" width={96} height={96} />
      <h1>Lumenwick</h1>
      <p>Messagerie instantanée self-hosted</p>
    </main>
  );
}
