// The second-factor panel as a small state machine: idle, set-up shown, or asking a code to turn it off.

export const CODE_LENGTH = 6;

export interface TwoFactorSetup {
  secret: string;
  qr_url: string;
  backup_codes?: string[];
}

export type TwoFactorState = { step: 'idle' } | { step: 'setup'; setup: TwoFactorSetup; code: string } | { step: 'confirm'; code: string };

export type TwoFactorAction =
  { type: 'setupStarted'; setup: TwoFactorSetup } | { type: 'disableAsked' } | { type: 'typed'; text: string } | { type: 'cancelled' } | { type: 'done' };

export const IDLE: TwoFactorState = { step: 'idle' };

/** Digits only, and no more than a code holds: pasting eight digits keeps the first six. */
export function keepCodeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, CODE_LENGTH);
}

export function twoFactorReducer(state: TwoFactorState, action: TwoFactorAction): TwoFactorState {
  switch (action.type) {
    case 'setupStarted':
      return { step: 'setup', setup: action.setup, code: '' };
    case 'disableAsked':
      return state.step === 'idle' ? { step: 'confirm', code: '' } : state;
    case 'typed':
      return state.step === 'idle' ? state : { ...state, code: keepCodeDigits(action.text) };
    case 'cancelled':
    case 'done':
      return IDLE;
  }
}

export function codeComplete(state: TwoFactorState): boolean {
  return state.step !== 'idle' && state.code.length === CODE_LENGTH;
}

/** The dark modules of a QR symbol as one SVG path, shifted by the quiet-zone margin. */
export function qrModulesPath(size: number, isDark: (row: number, col: number) => boolean, margin: number): string {
  let path = '';
  for (let row = 0; row < size; row++) {
    for (let col = 0; col < size; col++) {
      if (isDark(row, col)) path += `M${col + margin} ${row + margin}h1v1h-1z`;
    }
  }
  return path;
}
