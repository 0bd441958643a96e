// RFC 6238 codes (HMAC-SHA-1, 30 s steps, 6 digits), as an authenticator app computes them.
import { createHmac } from 'node:crypto';

const STEP_MS = 30_000;
const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

/** RFC 4648 base32, as authenticator secrets are written (case, spaces and padding ignored). */
export function base32Decode(text) {
  const clean = text.toUpperCase().replace(/[^A-Z2-7]/g, '');
  let bits = 0;
  let value = 0;
  const out = [];
  for (const ch of clean) {
    value = (value << 5) | BASE32.indexOf(ch);
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

export function totpAt(secret, step) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac('sha1', base32Decode(secret)).update(counter).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const code = (mac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000;
  return String(code).padStart(6, '0');
}

export function currentStep(now = Date.now()) {
  return Math.floor(now / STEP_MS);
}

/**
 * A code of a step after `usedStep` that a server looking one step either side accepts now.
 * A server refuses a step it has already accepted, so this waits for the clock when it must.
 */
export async function freshCode(secret, usedStep = -Infinity) {
  for (;;) {
    const now = currentStep();
    const step = Math.max(now, usedStep + 1);
    if (step <= now + 1) return { step, code: totpAt(secret, step) };
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}
