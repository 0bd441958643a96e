import { describe, expect, it } from 'vitest';
import { PERMISSIONS } from '@/protocol/generated';
import {
  flag,
  flagCount,
  groupSet,
  has,
  overwriteState,
  toggled,
  toJson,
  toSet,
  union,
  withFlag,
  withoutFlag,
  withOverwriteState,
  type OverwriteState,
  type PermissionKey,
} from './permissionSet.pure';

describe('flag arithmetic', () => {
  // One flag from each side of bit 31, and the last one.
  it.each<[PermissionKey, number]>([
    ['ADMINISTRATOR', 0],
    ['USE_APPLICATION_CMDS', 31],
    ['MANAGE_PINS', 32],
    ['CONNECT_VOICE', 38],
    ['FOLLOW_CHANNELS', 52],
  ])('sets, tests, clears and toggles %s (bit %i) without touching the others', (key, bit) => {
    const others = toSet(2 ** 53 - 1) & ~(1n << BigInt(bit));
    const on = withFlag(others, key);
    expect(on).toBe(toSet(2 ** 53 - 1));
    expect(has(on, key)).toBe(true);
    expect(withoutFlag(on, key)).toBe(others);
    expect(has(withoutFlag(on, key), key)).toBe(false);
    expect(toggled(others, key)).toBe(on);
    expect(toggled(on, key)).toBe(others);
    expect(withFlag(0n, key)).toBe(1n << BigInt(bit));
  });

  it('round-trips JSON numbers exactly up to 2^53 - 1', () => {
    for (const n of [0, 1, 2 ** 31, 2 ** 32 + 5, 274877906944, 2 ** 52 + 2 ** 38 + 1, Number.MAX_SAFE_INTEGER]) {
      expect(toJson(toSet(n))).toBe(n);
    }
    expect(toSet('4503599627370496')).toBe(1n << 52n);
  });

  it.each<[string, unknown]>([
    ['a negative number', -1],
    ['a fraction', 1.5],
    ['a number past 2^53', 2 ** 60],
    ['null', null],
    ['a word', 'all'],
  ])('reads %s as the empty set', (_name, value) => {
    expect(toSet(value)).toBe(0n);
  });

  it('unions, counts and names whole groups above 32 bits', () => {
    expect(union()).toBe(0n);
    expect(union(flag('SPEAK'), flag('VIEW_CHANNEL'), flag('SPEAK'))).toBe((1n << 39n) | (1n << 18n));
    expect(groupSet('voice')).toBe((1n << 49n) - (1n << 38n));
    expect(flagCount(groupSet('voice'))).toBe(11);
    expect(flagCount(toSet(Number.MAX_SAFE_INTEGER))).toBe(53);
    expect(flagCount(flag('FOLLOW_CHANNELS') | flag('ADMINISTRATOR'))).toBe(2);
    expect(toJson(groupSet('voice'))).toBeGreaterThan(2 ** 32);
  });
});

describe('overwrite states', () => {
  const lower = { allow: flag('SEND_MESSAGES'), deny: flag('ATTACH_FILES') };

  it.each<[OverwriteState, OverwriteState, { allow: bigint; deny: bigint }]>([
    ['inherit', 'deny', { allow: lower.allow, deny: lower.deny | PERMISSIONS.CONNECT_VOICE.value }],
    ['inherit', 'allow', { allow: lower.allow | PERMISSIONS.CONNECT_VOICE.value, deny: lower.deny }],
    ['allow', 'deny', { allow: lower.allow, deny: lower.deny | PERMISSIONS.CONNECT_VOICE.value }],
    ['deny', 'allow', { allow: lower.allow | PERMISSIONS.CONNECT_VOICE.value, deny: lower.deny }],
    ['deny', 'inherit', lower],
    ['allow', 'inherit', lower],
  ])('CONNECT_VOICE from %s to %s leaves it in one set at most and the other bits alone', (from, to, expected) => {
    const start = withOverwriteState(lower, 'CONNECT_VOICE', from);
    expect(overwriteState(start, 'CONNECT_VOICE')).toBe(from);
    const next = withOverwriteState(start, 'CONNECT_VOICE', to);
    expect(next).toEqual(expected);
    expect(overwriteState(next, 'CONNECT_VOICE')).toBe(to);
  });

  it('denying CONNECT_VOICE alone gives the deny value 274877906944', () => {
    expect(toJson(withOverwriteState({ allow: 0n, deny: 0n }, 'CONNECT_VOICE', 'deny').deny)).toBe(274877906944);
  });

  it('shows a flag found in both sets as allowed', () => {
    const both = { allow: flag('SPEAK'), deny: flag('SPEAK') };
    expect(overwriteState(both, 'SPEAK')).toBe('allow');
    expect(withOverwriteState(both, 'SPEAK', 'deny')).toEqual({ allow: 0n, deny: flag('SPEAK') });
  });
});
