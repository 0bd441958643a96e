import { Fragment, useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { ArrowLeft, LogOut, Search, X } from 'lucide-react';
import { useNavigate, useSearchParams } from 'react-router';
import { useAuthStore } from '@/foundation/stores';
import { CLIENT_VERSION } from '@/foundation/version';
import { headingBefore, isSearching, matchSections, noMatchText, resolveSection, settingsTitle, titleAfterSettings } from './nav.pure';
import { SECTIONS } from './sections';
import styles from './SettingsScreen.module.css';

const NARROW = '(max-width: 767px)';

function subscribeNarrow(onChange: () => void): () => void {
  const list = window.matchMedia(NARROW);
  list.addEventListener('change', onChange);
  return () => list.removeEventListener('change', onChange);
}

const isNarrow = () => window.matchMedia(NARROW).matches;

/** Where closing goes: back in history, or to the home screen when the screen was the tab's first page. */
function useCloseSettings(): () => void {
  const navigate = useNavigate();
  return useCallback(() => {
    const idx = (window.history.state as { idx?: number } | null)?.idx ?? 0;
    if (idx > 0) navigate(-1);
    else navigate('/friends', { replace: true });
  }, [navigate]);
}

export function SettingsScreen() {
  const navigate = useNavigate();
  const logout = useAuthStore((s) => s.logout);
  const close = useCloseSettings();
  const [params, setParams] = useSearchParams();
  const named = params.get('section');
  const active = resolveSection(named, SECTIONS);
  const section = SECTIONS.find((s) => s.id === active);
  const narrow = useSyncExternalStore(subscribeNarrow, isNarrow);
  // On a narrow screen the list comes first, unless the address already names a section.
  const [listShown, setListShown] = useState(() => !SECTIONS.some((s) => s.id === named));
  const [query, setQuery] = useState('');
  const search = useRef<HTMLInputElement>(null);
  const shown = matchSections(SECTIONS, query);
  const searching = isSearching(query);

  useEffect(() => {
    document.title = settingsTitle(document.title);
    return () => {
      document.title = titleAfterSettings(document.title);
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || e.isComposing) return;
      e.preventDefault();
      const field = search.current;
      if (field && document.activeElement === field && field.value !== '') setQuery('');
      else close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  function choose(id: string) {
    setParams(
      (prev) => {
        const next = new URLSearchParams(prev);
        next.set('section', id);
        return next;
      },
      { replace: true },
    );
    setListShown(false);
  }

  const closeButton = (
    <button type="button" className={styles.close} aria-label="Fermer les paramètres" title="Fermer les paramètres" onClick={close}>
      <X size={18} aria-hidden="true" />
    </button>
  );

  return (
    <div className={styles.screen}>
      {!narrow || listShown ? (
        <nav className={styles.list} aria-label="Sections des paramètres">
          <div className={styles.listHead}>
            <h1>Paramètres</h1>
            {closeButton}
          </div>
          <div className={styles.search}>
            <Search size={14} aria-hidden="true" />
            <input
              ref={search}
              type="text"
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              onKeyDown={(e) => {
                const first = shown[0];
                if (e.key === 'Enter' && first) choose(first.id);
              }}
              placeholder="Rechercher un réglage"
              aria-label="Rechercher un réglage"
              autoComplete="off"
            />
            {query !== '' ? (
              <button
                type="button"
                aria-label="Effacer la recherche"
                title="Effacer la recherche"
                onClick={() => {
                  setQuery('');
                  search.current?.focus();
                }}
              >
                <X size={14} aria-hidden="true" />
              </button>
            ) : null}
          </div>
          <ul className={styles.sections}>
            {shown.map((s, i) => {
              const heading = headingBefore(shown, i, searching);
              return (
                <Fragment key={s.id}>
                  {heading ? (
                    <li className={styles.group}>
                      <h2>{heading}</h2>
                    </li>
                  ) : null}
                  <li>
                    <button
                      type="button"
                      className={styles.item}
                      aria-current={s.id === active && !(narrow && listShown) ? 'page' : undefined}
                      onClick={() => choose(s.id)}
                    >
                      {s.label}
                    </button>
                  </li>
                </Fragment>
              );
            })}
          </ul>
          {shown.length === 0 ? <p className={styles.none}>{noMatchText(query)}</p> : null}
          <div className={styles.sep} />
          <button
            type="button"
            className={styles.signOut}
            onClick={async () => {
              await logout();
              navigate('/login');
            }}
          >
            <LogOut size={16} aria-hidden="true" /> Déconnexion
          </button>
          <p className={styles.footer}>Lumenwick v{CLIENT_VERSION}</p>
        </nav>
      ) : null}
      {section && (!narrow || !listShown) ? (
        <main className={styles.body}>
          <header className={styles.bodyHead}>
            {narrow ? (
              <button
                type="button"
                className={styles.back}
                aria-label="Retour à la navigation des paramètres"
                title="Retour à la navigation des paramètres"
                onClick={() => setListShown(true)}
              >
                <ArrowLeft size={18} aria-hidden="true" />
              </button>
            ) : null}
            <h2>{section.label}</h2>
            {closeButton}
          </header>
          <section.Component key={section.id} />
        </main>
      ) : null}
    </div>
  );
}
