import { describe, expect, it } from 'vitest';
import { appearanceFromSettings, hexToRgb } from './appearance.pure';
import { IdleRule } from './idle.pure';
import { isNewVersion } from './versionCheck.pure';

describe('version check', () => {
  it.each([
    [{ version: '3.567.0' }, false],
    [{ version: '3.568.0' }, true],
    [{ version: '' }, false],
    [{}, false],
    [null, false],
    ['3.568.0', false],
  ])('%o → %s', (answer, expected) => expect(isNewVersion(answer, '3.567.0')).toBe(expected));
});

describe('automatic idle', () => {
  it('"dnd" is left alone; "online" goes idle and comes back on the next activity', () => {
    const rule = new IdleRule();
    expect(rule.onTimeout('dnd')).toBeNull();
    expect(rule.onActivity('dnd')).toBeNull();
    expect(rule.onTimeout('online')).toEqual({ patch: 'idle' });
    expect(rule.onActivity('idle')).toEqual({ patch: 'online' });
    expect(rule.onActivity('idle')).toBeNull();
  });

  it('a status chosen meanwhile is not undone, and a failed call forgets the change', () => {
    const rule = new IdleRule();
    rule.onTimeout('online');
    expect(rule.onActivity('invisible')).toBeNull();
    rule.onTimeout('online');
    rule.failed();
    expect(rule.onActivity('idle')).toBeNull();
  });
});

describe('appearance', () => {
  it('defaults when the settings say nothing', () => {
    expect(appearanceFromSettings({})).toEqual({
      attributes: {
        'data-reduce-motion': 'false',
        'data-high-contrast': 'false',
        'data-streamer-mode': 'false',
        'data-density': 'normal',
        'data-glassmorphism': 'false',
        'data-avatar-shape': 'round',
        'data-message-display': 'normal',
      },
      variables: { '--lw-font-family': '"Inter", sans-serif', '--lw-font-size': '14px' },
    });
  });

  it('maps every setting', () => {
    const out = appearanceFromSettings({
      reduce_motion: true,
      interface_density: 'compact',
      font_family: 'Fira Sans',
      font_size_px: 16,
      accent_color: '#5865F2',
      font_color: '#eeeeee',
      bg_color: '',
    });
    expect(out.attributes['data-reduce-motion']).toBe('true');
    expect(out.attributes['data-density']).toBe('compact');
    expect(out.variables).toEqual({
      '--lw-font-family': '"Fira Sans", sans-serif',
      '--lw-font-size': '16px',
      '--lw-accent-rgb': '88 101 242',
      '--lw-text': '#eeeeee',
    });
  });

  it.each([
    ['#000000', '0 0 0'],
    ['#ffFFff', '255 255 255'],
    ['#fff', null],
    ['red', null],
    [12, null],
  ])('accent %o → %s', (v, rgb) => expect(hexToRgb(v)).toBe(rgb));
});
