import { beforeEach, describe, expect, it } from 'vitest';
import { createPresenceStore, isConnectedStatus, liveStatus } from './presenceStore';

const presenceStore = createPresenceStore();

describe('PresenceStore', () => {
  beforeEach(() => presenceStore.getState().reset());

  it('the live status is the store entry, else the record, else offline', () => {
    expect(liveStatus(presenceStore.getState(), 'u1', 'idle')).toBe('idle');
    expect(liveStatus(presenceStore.getState(), 'u1')).toBe('offline');
    expect(liveStatus(presenceStore.getState(), 'u1', 'bogus')).toBe('offline');
    presenceStore.getState().setStatus('u1', 'dnd');
    expect(liveStatus(presenceStore.getState(), 'u1', 'idle')).toBe('dnd');
    expect(presenceStore.getState().getStatus('u9')).toBe('offline');
  });

  it('activities replace the entry; reset empties both maps', () => {
    const s = presenceStore.getState();
    s.setActivity('u1', { activity_type: 'playing', activity_name: 'Go', activity_detail: null });
    s.setActivity('u1', { activity_type: 'listening', activity_name: 'Radio', activity_detail: 'FIP' });
    expect(presenceStore.getState().getActivity('u1')?.activity_name).toBe('Radio');
    presenceStore.getState().reset();
    expect(presenceStore.getState().getActivity('u1')).toBeNull();
    expect(presenceStore.getState().statuses).toEqual({});
  });

  it.each([
    ['online', true],
    ['idle', true],
    ['dnd', true],
    ['invisible', false],
    ['offline', false],
  ] as const)('%s counts as connected: %s', (status, expected) => {
    expect(isConnectedStatus(status)).toBe(expected);
  });
});
