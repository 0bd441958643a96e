// Flag sets reach bit 52, past the 32 bits of JavaScript's bitwise operators, so they are held as
// BigInt and turned back into JSON numbers (exact below 2^53) only at the API boundary.
import { ALL_PERMISSIONS, PERMISSION_LIST, PERMISSIONS, type PermissionGroupKey, type PermissionName } from '@/protocol/generated';

export type PermissionSet = bigint;
export type PermissionKey = PermissionName;

export const EMPTY_SET: PermissionSet = 0n;
export const PERMISSION_COUNT = PERMISSION_LIST.length;

export function flag(key: PermissionKey): PermissionSet {
  return PERMISSIONS[key].value;
}

/** A set from the server: a safe non-negative integer (or its decimal text); anything else is empty. */
export function toSet(value: unknown): PermissionSet {
  if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 0) return BigInt(value) & ALL_PERMISSIONS;
  if (typeof value === 'string' && /^\d+$/.test(value)) return BigInt(value) & ALL_PERMISSIONS;
  return 0n;
}

/** The JSON number sent to the server; bits past 52 are not flags and are dropped. */
export function toJson(set: PermissionSet): number {
  return Number(set & ALL_PERMISSIONS);
}

export function has(set: PermissionSet, key: PermissionKey): boolean {
  return (set & flag(key)) !== 0n;
}

export function withFlag(set: PermissionSet, key: PermissionKey): PermissionSet {
  return set | flag(key);
}

export function withoutFlag(set: PermissionSet, key: PermissionKey): PermissionSet {
  return set & ~flag(key);
}

export function toggled(set: PermissionSet, key: PermissionKey): PermissionSet {
  return has(set, key) ? withoutFlag(set, key) : withFlag(set, key);
}

export function union(...sets: PermissionSet[]): PermissionSet {
  return sets.reduce((all, s) => all | s, 0n);
}

/** How many of the 53 flags the set holds. */
export function flagCount(set: PermissionSet): number {
  return PERMISSION_LIST.reduce((n, p) => n + ((set & p.value) !== 0n ? 1 : 0), 0);
}

/** Every flag of one group. */
export function groupSet(group: PermissionGroupKey): PermissionSet {
  return union(...PERMISSION_LIST.filter((p) => p.group === group).map((p) => p.value));
}

/** What a channel overwrite says of one flag. A flag found in both sets counts as allowed. */
export type OverwriteState = 'allow' | 'deny' | 'inherit';

export interface OverwriteSets {
  allow: PermissionSet;
  deny: PermissionSet;
}

export function overwriteState(sets: OverwriteSets, key: PermissionKey): OverwriteState {
  if (has(sets.allow, key)) return 'allow';
  return has(sets.deny, key) ? 'deny' : 'inherit';
}

/** Sets one flag's state; the flag leaves the other set in the same step, so it is never in both. */
export function withOverwriteState(sets: OverwriteSets, key: PermissionKey, state: OverwriteState): OverwriteSets {
  const allow = withoutFlag(sets.allow, key);
  const deny = withoutFlag(sets.deny, key);
  if (state === 'allow') return { allow: withFlag(allow, key), deny };
  if (state === 'deny') return { allow, deny: withFlag(deny, key) };
  return { allow, deny };
}
