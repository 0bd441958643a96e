import { createStore, type StoreApi } from 'zustand/vanilla';
import { KEYS, type KeyValueStore } from './localPrefs';

export interface DraftState {
  drafts: Record<string, string>;
  setDraft(id: string, text: string): void;
  clearDraft(id: string): void;
}

/** Stored as {"state": {"drafts": …}, "version": 0} under "lw-drafts". */
export function loadDrafts(raw: string | null): Record<string, string> {
  if (raw === null) return {};
  try {
    const parsed = JSON.parse(raw) as { state?: { drafts?: unknown } };
    const drafts = parsed?.state?.drafts;
    if (!drafts || typeof drafts !== 'object' || Array.isArray(drafts)) return {};
    const out: Record<string, string> = {};
    for (const [id, text] of Object.entries(drafts as Record<string, unknown>)) {
      if (typeof text === 'string') out[id] = text;
    }
    return out;
  } catch {
    return {};
  }
}

export function createDraftStore(storage: () => KeyValueStore | null): StoreApi<DraftState> {
  const save = (drafts: Record<string, string>) => {
    try {
      storage()?.setItem(KEYS.drafts, JSON.stringify({ state: { drafts }, version: 0 }));
    } catch {
      // A full storage keeps the draft in memory for this session; typing must not fail.
    }
  };
  return createStore<DraftState>()((set, get) => ({
    drafts: loadDrafts(
      (() => {
        try {
          return storage()?.getItem(KEYS.drafts) ?? null;
        } catch {
          return null;
        }
      })(),
    ),
    setDraft(id, text) {
      const drafts = { ...get().drafts };
      if (text.trim() === '') delete drafts[id];
      else drafts[id] = text;
      set({ drafts });
      save(drafts);
    },
    clearDraft(id) {
      if (!(id in get().drafts)) return;
      const drafts = { ...get().drafts };
      delete drafts[id];
      set({ drafts });
      save(drafts);
    },
  }));
}

/** The page's local storage, or none where the browser refuses it. */
export function pageDraftStorage(): KeyValueStore | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}
