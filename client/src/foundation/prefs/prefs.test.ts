import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as P from './localPrefs';
import { createDraftStore, loadDrafts } from './draftStore';

class MemoryStore implements P.KeyValueStore {
  map = new Map<string, string>();
  full = false;
  getItem(k: string) {
    return this.map.has(k) ? this.map.get(k)! : null;
  }
  setItem(k: string, v: string) {
    if (this.full) throw new DOMException('quota', 'QuotaExceededError');
    this.map.set(k, String(v));
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
  clear() {
    this.map.clear();
  }
}

let local: MemoryStore;
let session: MemoryStore;
beforeEach(() => {
  local = new MemoryStore();
  session = new MemoryStore();
  P.setStorages({ local, session });
});
afterEach(() => P.setStorages());

describe('local preference reads', () => {
  it.each<[string, string, string | null, () => unknown, unknown]>([
    ['sidebar width absent', P.KEYS.sidebarWidth, null, P.readSidebarWidth, 300],
    ['sidebar width too wide', P.KEYS.sidebarWidth, '900', P.readSidebarWidth, 400],
    ['sidebar width too narrow', P.KEYS.sidebarWidth, '100', P.readSidebarWidth, 280],
    ['sidebar width not a number', P.KEYS.sidebarWidth, 'abc', P.readSidebarWidth, 300],
    ['sidebar width in range', P.KEYS.sidebarWidth, '333', P.readSidebarWidth, 333],
    ['split ratio absent', P.KEYS.splitRatio, null, P.readSplitRatio, 0.5],
    ['split ratio too small', P.KEYS.splitRatio, '0.1', P.readSplitRatio, 0.25],
    ['split ratio too large', P.KEYS.splitRatio, '0.9', P.readSplitRatio, 0.75],
    ['split ratio not a number', P.KEYS.splitRatio, 'x', P.readSplitRatio, 0.5],
    ['split ratio in range', P.KEYS.splitRatio, '0.4', P.readSplitRatio, 0.4],
    ['theme absent', P.KEYS.theme, null, P.readTheme, 'dark'],
    ['theme set', P.KEYS.theme, 'light', P.readTheme, 'light'],
    ['density unknown', P.KEYS.density, 'huge', P.readDensity, 'normal'],
    ['density set', P.KEYS.density, 'compact', P.readDensity, 'compact'],
    ['zoom absent', P.KEYS.zoom, null, P.readZoom, null],
    ['zoom above range', P.KEYS.zoom, '300', P.readZoom, 150],
    ['zoom in range', P.KEYS.zoom, '90', P.readZoom, 90],
    ['noise suppression "0" is on', P.KEYS.noiseSuppression, '0', P.readNoiseSuppression, true],
    ['noise suppression "false" is off', P.KEYS.noiseSuppression, 'false', P.readNoiseSuppression, false],
    ['noise suppression absent is on', P.KEYS.noiseSuppression, null, P.readNoiseSuppression, true],
    ['sounds absent are on', P.KEYS.audioNotifEnabled, null, P.readAudioNotificationsEnabled, true],
    ['sounds "true" are on', P.KEYS.audioNotifEnabled, 'true', P.readAudioNotificationsEnabled, true],
    ['sounds "false" are off', P.KEYS.audioNotifEnabled, 'false', P.readAudioNotificationsEnabled, false],
    ['sounds "1" are off', P.KEYS.audioNotifEnabled, '1', P.readAudioNotificationsEnabled, false],
    ['soundboard volume absent', P.KEYS.soundboardVolume, null, P.readSoundboardVolume, 80],
    ['soundboard volume above 100', P.KEYS.soundboardVolume, '250', P.readSoundboardVolume, 100],
    ['soundboard volume garbage', P.KEYS.soundboardVolume, 'loud', P.readSoundboardVolume, 80],
    ['server order corrupt', P.KEYS.serverOrder, '{nope', P.readServerOrder, []],
    ['server order mixed', P.KEYS.serverOrder, '["1",2,"3"]', P.readServerOrder, ['1', '3']],
    ['collapsed sections not an object', P.KEYS.collapsedCats, '[true]', P.readCollapsedCategories, {}],
    ['recent emojis with non-strings', P.KEYS.recentEmojis, '["😀",1,null,"🎉"]', P.readRecentEmojis, ['😀', '🎉']],
  ])('%s', (_name, key, stored, read, expected) => {
    if (stored !== null) local.setItem(key, stored);
    expect(read()).toEqual(expected);
  });

  it('quick replies fall back to the three built-in ones', () => {
    expect(P.readQuickReplies().map((q) => q.label)).toEqual(['Merci', 'OK', 'Bientôt']);
    local.setItem(P.KEYS.quickReplies, '[{"id":"1","label":"Yo","content":"yo"}]');
    expect(P.readQuickReplies()).toEqual([{ id: '1', label: 'Yo', content: 'yo' }]);
  });

  it('the channel tab reads anything unknown as "Messages"', () => {
    session.setItem('lw_tab:c1', 'Tâches');
    session.setItem('lw_tab:c2', 'Autre');
    expect(P.readChannelTab('c1')).toBe('Tâches');
    expect(P.readChannelTab('c2')).toBe('Messages');
    expect(P.readChannelTab('c3')).toBe('Messages');
  });

  it('reads never throw when the storage does', () => {
    P.setStorages({
      local: {
        getItem: () => {
          throw new Error('denied');
        },
        setItem: () => {},
        removeItem: () => {},
        clear: () => {},
      },
    });
    expect(P.readSidebarWidth()).toBe(300);
    expect(P.readTheme()).toBe('dark');
  });
});

describe('small histories', () => {
  it('recent emojis: an existing one moves to the front; the 19th pushes the oldest out', () => {
    for (let i = 0; i < 18; i++) P.pushRecentEmoji(`e${i}`);
    expect(P.pushRecentEmoji('e5').slice(0, 2)).toEqual(['e5', 'e17']);
    expect(P.readRecentEmojis()).toHaveLength(18);
    const after = P.pushRecentEmoji('new');
    expect(after).toHaveLength(18);
    expect(after[0]).toBe('new');
    expect(after).not.toContain('e0');
  });

  it('recent emojis: a full storage is ignored', () => {
    local.full = true;
    expect(() => P.pushRecentEmoji('😀')).not.toThrow();
  });

  it('search history keeps 5, no repeats, no blanks', () => {
    for (const q of ['a', 'b', 'c', 'd', 'e', 'f', 'c', '   ']) P.pushSearchHistory(q);
    expect(P.readSearchHistory()).toEqual(['c', 'f', 'e', 'd', 'b']);
    expect(P.removeSearchHistory('f')).toEqual(['c', 'e', 'd', 'b']);
    expect(P.removeSearchHistory()).toEqual([]);
  });

  it('recent channels keep 5 with no repeated id', () => {
    for (const id of ['1', '2', '3', '4', '5', '6', '2']) P.pushRecentChannel({ id, name: `c${id}`, serverId: 's', serverName: 'S' });
    expect(P.readRecentChannels().map((c) => c.id)).toEqual(['2', '6', '5', '4', '3']);
  });
});

describe('DraftStore', () => {
  it('setDraft keeps text as typed, and whitespace-only text removes the draft', () => {
    const store = createDraftStore(() => local);
    store.getState().setDraft('c1', ' a ');
    expect(store.getState().drafts).toEqual({ c1: ' a ' });
    store.getState().setDraft('c1', '   ');
    expect(store.getState().drafts).toEqual({});
  });

  it('persists as {state: {drafts}, version: 0} and loads it back', () => {
    const store = createDraftStore(() => local);
    store.getState().setDraft('c1', 'bonjour');
    store.getState().setDraft('dm9', 'salut');
    store.getState().clearDraft('c1');
    expect(JSON.parse(local.getItem('lw-drafts')!)).toEqual({ state: { drafts: { dm9: 'salut' } }, version: 0 });
    expect(createDraftStore(() => local).getState().drafts).toEqual({ dm9: 'salut' });
  });

  it.each([
    ['absent', null, {}],
    ['corrupt', '{"state":', {}],
    ['wrong shape', '{"state":{"drafts":[1,2]}}', {}],
    ['non-string entries dropped', '{"state":{"drafts":{"a":"x","b":3}},"version":0}', { a: 'x' }],
  ])('loading a %s store', (_n, raw, expected) => {
    expect(loadDrafts(raw)).toEqual(expected);
  });

  it('a full storage keeps the draft in memory', () => {
    const store = createDraftStore(() => local);
    local.full = true;
    expect(() => store.getState().setDraft('c1', 'texte')).not.toThrow();
    expect(store.getState().drafts.c1).toBe('texte');
  });
});
