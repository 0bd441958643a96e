import { describe, expect, it } from 'vitest';
import {
  carryRedirect,
  filterSecondFactorCode,
  initialBoxes,
  lastDigit,
  passwordScore,
  pastedCode,
  redirectTarget,
  strengthLevel,
  STRENGTH,
  verifyVisit,
} from './signInRules';

describe('password strength', () => {
  it.each([
    ['', 0, 'Faible'],
    ['abc', 0, 'Faible'],
    ['abcdefgh', 1, 'Faible'],
    ['Abc1!', 3, 'Moyen'],
    ['abcdefg1', 2, 'Moyen'],
    ['Abcdefgh1', 3, 'Moyen'],
    ['Abcdefgh1!', 4, 'Fort'],
    ['abcdefghijkl', 2, 'Moyen'],
    ['Abcdefghijk1!', 5, 'Fort'],
    // Accented letters are not A–Z, so they count as symbols.
    ['éééééééé', 2, 'Moyen'],
    ['ABCDEFGH', 2, 'Moyen'],
  ])('%j scores %i (%s)', (password, score, label) => {
    expect(passwordScore(password)).toBe(score);
    expect(STRENGTH[strengthLevel(score)].label).toBe(label);
  });
});

describe('second-factor field', () => {
  it.each([
    ['123456', '123456'],
    ['12 34 56', '123456'],
    ['a1b2-c3d4', 'a1b2-c3d4'],
    ['A1B2-C3D4', 'A1B2-C3D4'],
    ['ghij-xyz9', '-9'],
    ['1234567890', '123456789'],
    ['ab12-cd34ef', 'ab12-cd34'],
  ])('%j → %j', (typed, kept) => {
    expect(filterSecondFactorCode(typed)).toBe(kept);
  });
});

describe('redirect after sign-in', () => {
  it.each([
    [null, '/friends'],
    ['', '/friends'],
    ['/servers/1/channels/2', '/servers/1/channels/2'],
    ['/settings?section=video', '/settings?section=video'],
    ['https://evil.example/', '/friends'],
    ['friends', '/friends'],
    ['//evil.example/x', '/friends'],
    ['/\\evil.example', '/friends'],
  ])('%j → %j', (redirect, target) => {
    expect(redirectTarget(redirect)).toBe(target);
  });

  it.each([
    ['/register', '/invite/Ab9', '/register?redirect=%2Finvite%2FAb9'],
    ['/login', '/servers/1?highlight=3&x=1', '/login?redirect=%2Fservers%2F1%3Fhighlight%3D3%26x%3D1'],
    ['/register', null, '/register'],
    ['/login', 'https://evil.example/', '/login'],
    ['/login', '//evil.example', '/login'],
  ])('a link to %j carries %j as %j', (path, redirect, link) => {
    expect(carryRedirect(path, redirect)).toBe(link);
    // What the next screen reads back is the destination itself.
    const back = new URL(link, 'http://x').searchParams.get('redirect');
    expect(back).toBe(link === path ? null : redirect);
  });
});

describe('who stays on the verification screen', () => {
  const unverified = { email: 'moi@exemple.fr', email_verified: false };
  const verified = { email: 'moi@exemple.fr', email_verified: true };
  it.each([
    [
      'state from registration',
      { email: 'a@b.fr', dev_code: '0427', redirect: '/invite/x' },
      null,
      { show: { email: 'a@b.fr', devCode: '0427', redirect: '/invite/x' } },
    ],
    ['state without a code', { email: 'a@b.fr' }, unverified, { show: { email: 'a@b.fr', devCode: null, redirect: null } }],
    ['an outside redirect is dropped', { email: 'a@b.fr', redirect: 'https://evil.example' }, null, { show: { email: 'a@b.fr', devCode: null, redirect: null } }],
    ['unverified user without state', null, unverified, { show: { email: 'moi@exemple.fr', devCode: null, redirect: null } }],
    ['verified user without state', null, verified, { goTo: '/friends' }],
    ['verified user, redirect kept', { redirect: '/invite/x' }, verified, { goTo: '/invite/x' }],
    ['user of a server that does not tell', {}, { email: 'moi@exemple.fr' }, { goTo: '/friends' }],
    ['visitor without state', null, null, { goTo: '/register' }],
    ['empty address', { email: '' }, null, { goTo: '/register' }],
  ])('%s', (_name, state, user, expected) => {
    expect(verifyVisit(state, user)).toEqual(expected);
  });
});

describe('verification code boxes', () => {
  it.each([
    ['7', '7'],
    ['37', '7'],
    ['x', null],
    ['', null],
  ])('typing %j keeps %j', (typed, kept) => {
    expect(lastDigit(typed)).toBe(kept);
  });

  it.each([
    ['1234', ['1', '2', '3', '4']],
    ['12 34', ['1', '2', '3', '4']],
    ['code : 9 8 7 6 5', ['9', '8', '7', '6']],
    ['123', null],
    ['abcd', null],
  ])('pasting %j fills %j', (text, boxes) => {
    expect(pastedCode(text)).toEqual(boxes);
  });

  it.each([
    ['4821', ['4', '8', '2', '1']],
    [4821, ['4', '8', '2', '1']],
    [undefined, ['', '', '', '']],
  ])('a handed-back code %j prefills %j', (code, boxes) => {
    expect(initialBoxes(code)).toEqual(boxes);
  });
});
