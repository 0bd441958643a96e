import { describe, expect, it } from 'vitest';
import { foldForSearch, headingBefore, matchSections, noMatchText, resolveSection, settingsTitle, titleAfterSettings, type SectionInfo } from './nav.pure';
import { SECTIONS } from './sections';

// A longer list than the screen has today, so searches that must tell sections apart can fail.
const TABLE: SectionInfo[] = [
  { id: 'account', label: 'Mon compte', group: 'Compte', words: 'email mot de passe pseudo nom utilisateur supprimer compte' },
  { id: 'profile', label: 'Profil utilisateur', group: 'Compte', words: 'avatar photo bannière bio à propos couleur' },
  { id: 'video', label: 'Vidéo', group: 'Voix & Vidéo', words: 'caméra webcam qualité résolution arrière-plan' },
  { id: 'security', label: 'Sécurité', group: 'Confidentialité', words: 'mot de passe 2fa a2f double authentification totp code' },
  { id: 'sessions', label: 'Sessions', group: 'Confidentialité', words: 'appareils connectés déconnexion à distance' },
];

const ids = (list: SectionInfo[]) => list.map((s) => s.id);

describe('settings search', () => {
  it.each([
    ['Sécurité', 'securite'],
    ['ÉLÈVE Ça', 'eleve ca'],
    ['Arrière-plan', 'arriere-plan'],
  ])('folds %j to %j', (text, folded) => {
    expect(foldForSearch(text)).toBe(folded);
  });

  it.each([
    ['securite', ['security']],
    ['SÉCU', ['security']],
    ['2fa', ['security']],
    ['  session  ', ['sessions']],
    ['mot de passe', ['account', 'security']],
    // Label and words are joined by one space: the search may run across the seam.
    ['sécurité mot', ['security']],
    ['video', ['video']],
    ['camera', ['video']],
    ['a distance', ['sessions']],
    ['utilisateur', ['account', 'profile']],
    ['zzz', []],
    ['', ['account', 'profile', 'video', 'security', 'sessions']],
    ['   ', ['account', 'profile', 'video', 'security', 'sessions']],
  ])('%j finds %j', (query, expected) => {
    expect(ids(matchSections(TABLE, query))).toEqual(expected);
  });

  it('finds the screen’s own sections by their search words', () => {
    expect(ids(matchSections(SECTIONS, 'securite'))).toEqual(['security']);
    expect(ids(matchSections(SECTIONS, 'totp'))).toEqual(['security']);
    expect(ids(matchSections(SECTIONS, 'appareils'))).toEqual(['sessions']);
  });

  it('names the search in the no-match line between no-break spaces, trimmed', () => {
    expect(noMatchText('  wifi ')).toBe('Aucun réglage pour «\u00a0wifi\u00a0»');
  });
});

describe('section choice', () => {
  it.each([
    ['sessions', 'sessions'],
    ['video', 'video'],
    ['unknown', 'account'],
    ['', 'account'],
    [null, 'account'],
    ['Sessions', 'account'],
  ])('section=%j opens %j', (param, expected) => {
    expect(resolveSection(param, TABLE)).toBe(expected);
  });

  it('falls back to the first section the screen has', () => {
    expect(resolveSection('video', SECTIONS)).toBe(SECTIONS[0]!.id);
  });

  it('puts a group heading before the first section of each group, none while searching', () => {
    const headings = TABLE.map((_, i) => headingBefore(TABLE, i, false));
    expect(headings).toEqual(['Compte', null, 'Voix & Vidéo', 'Confidentialité', null]);
    expect(TABLE.map((_, i) => headingBefore(TABLE, i, true))).toEqual([null, null, null, null, null]);
    // A filtered list starts its own runs.
    const filtered = matchSections(TABLE, 'mot de passe');
    expect(filtered.map((_, i) => headingBefore(filtered, i, false))).toEqual(['Compte', 'Confidentialité']);
  });
});

describe('window title', () => {
  it.each([
    ['Lumenwick', 'Paramètres | Lumenwick', 'Lumenwick'],
    ['(3) Lumenwick', '(3) Paramètres | Lumenwick', '(3) Lumenwick'],
    ['(12)   Lumenwick', '(12) Paramètres | Lumenwick', '(12) Lumenwick'],
    ['(x) Lumenwick', 'Paramètres | Lumenwick', 'Lumenwick'],
  ])('%j → %j while open, %j after', (before, open, after) => {
    expect(settingsTitle(before)).toBe(open);
    expect(titleAfterSettings(settingsTitle(before))).toBe(after);
  });
});
