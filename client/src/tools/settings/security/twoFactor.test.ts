import { describe, expect, it } from 'vitest';
import { create } from 'qrcode';
import { IDLE, codeComplete, keepCodeDigits, qrModulesPath, twoFactorReducer, type TwoFactorAction, type TwoFactorState } from './twoFactor.pure';

const SETUP = { secret: 'JBSWY3DPEHPK3PXP', qr_url: 'otpauth://totp/Lumenwick:a@b.fr?secret=JBSWY3DPEHPK3PXP', backup_codes: ['a1b2-c3d4'] };

describe('second-factor code field', () => {
  it.each([
    ['123456', '123456'],
    ['12345678', '123456'],
    ['abc', ''],
    ['12a34', '1234'],
    ['12 34 56 78', '123456'],
    ['١٢٣', ''],
    ['', ''],
  ])('%j keeps %j', (typed, kept) => {
    expect(keepCodeDigits(typed)).toBe(kept);
  });
});

function run(actions: TwoFactorAction[], from: TwoFactorState = IDLE): TwoFactorState {
  return actions.reduce(twoFactorReducer, from);
}

describe('second-factor states', () => {
  it('set-up takes the answer, keeps six digits and is ready only then', () => {
    let state = run([
      { type: 'setupStarted', setup: SETUP },
      { type: 'typed', text: '12345' },
    ]);
    expect(state).toEqual({ step: 'setup', setup: SETUP, code: '12345' });
    expect(codeComplete(state)).toBe(false);
    state = twoFactorReducer(state, { type: 'typed', text: '123456789' });
    expect(state).toEqual({ step: 'setup', setup: SETUP, code: '123456' });
    expect(codeComplete(state)).toBe(true);
    expect(twoFactorReducer(state, { type: 'done' })).toEqual(IDLE);
  });

  it('letters typed into a complete code change nothing', () => {
    const state = run([{ type: 'disableAsked' }, { type: 'typed', text: '654321' }, { type: 'typed', text: '654321x' }]);
    expect(state).toEqual({ step: 'confirm', code: '654321' });
  });

  it('turning off asks a code from idle; cancelling forgets what was typed', () => {
    const asked = run([{ type: 'disableAsked' }, { type: 'typed', text: '999' }]);
    expect(asked).toEqual({ step: 'confirm', code: '999' });
    const back = twoFactorReducer(asked, { type: 'cancelled' });
    expect(back).toEqual(IDLE);
    expect(twoFactorReducer(back, { type: 'disableAsked' })).toEqual({ step: 'confirm', code: '' });
  });

  it('ignores typing while idle and a second disable request mid-way', () => {
    expect(run([{ type: 'typed', text: '123456' }])).toEqual(IDLE);
    expect(codeComplete(IDLE)).toBe(false);
    const inSetup = run([
      { type: 'setupStarted', setup: SETUP },
      { type: 'typed', text: '1' },
    ]);
    expect(twoFactorReducer(inSetup, { type: 'disableAsked' })).toBe(inSetup);
  });
});

describe('QR code path', () => {
  it('draws each dark module as one unit square shifted by the margin', () => {
    const dark = new Set(['0,0', '1,2', '2,1']);
    const path = qrModulesPath(3, (r, c) => dark.has(`${r},${c}`), 1);
    expect(path).toBe('M1 1h1v1h-1zM3 2h1v1h-1zM2 3h1v1h-1z');
  });

  it('draws exactly the dark modules of a real symbol', () => {
    const { modules } = create(SETUP.qr_url, { errorCorrectionLevel: 'M' });
    const path = qrModulesPath(modules.size, (r, c) => !!modules.get(r, c), 1);
    const drawn = new Set([...path.matchAll(/M(\d+) (\d+)/g)].map((m) => `${Number(m[2]) - 1},${Number(m[1]) - 1}`));
    let darkCount = 0;
    for (let r = 0; r < modules.size; r++) {
      for (let c = 0; c < modules.size; c++) {
        const isDark = !!modules.get(r, c);
        darkCount += isDark ? 1 : 0;
        expect(drawn.has(`${r},${c}`)).toBe(isDark);
      }
    }
    expect(drawn.size).toBe(darkCount);
    // The finder pattern's corner and the gap after its 7 modules.
    expect(drawn.has('0,0') && drawn.has('0,6') && !drawn.has('0,7')).toBe(true);
  });
});
