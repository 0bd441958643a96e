import { describe, expect, it } from 'vitest';
import { introductionAllowedOn } from './introduction.pure';

describe('where the first-run introduction may cover the page', () => {
  it.each([
    ['/settings', true],
    ['/friends', true],
    ['/servers/1/channels/2', true],
    ['/nulle/part', true],
    ['/verify-email', false],
    ['/verify-email/', false],
    ['/invite/Ab9', false],
    ['/friend-invite/Zz1', false],
    ['/login', false],
    ['/register', false],
    ['/', false],
    ['/legal', false],
    ['/invitee', true],
  ])('%s → %s', (path, allowed) => {
    expect(introductionAllowedOn(path)).toBe(allowed);
  });
});
