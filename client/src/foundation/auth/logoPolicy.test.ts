import { describe, expect, it } from 'vitest';
import { FrameBudget, isSoftwareRenderer, wants3DLogo } from './logoPolicy.pure';

describe('when the 3D logo is drawn', () => {
  it.each([
    [{ reducedMotion: false, fastWebGL: true }, true],
    [{ reducedMotion: true, fastWebGL: true }, false],
    [{ reducedMotion: false, fastWebGL: false }, false],
    [{ reducedMotion: true, fastWebGL: false }, false],
  ])('%o → %s', (conditions, drawn) => {
    expect(wants3DLogo(conditions)).toBe(drawn);
  });
});

describe('software renderers', () => {
  it.each([
    ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', true],
    ['llvmpipe (LLVM 15.0.6, 256 bits)', true],
    ['Microsoft Basic Render Driver', true],
    ['ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)', false],
    ['NVIDIA GeForce RTX 3060/PCIe/SSE2', false],
    [null, false],
  ])('%j → %s', (name, software) => {
    expect(isSoftwareRenderer(name)).toBe(software);
  });
});

describe('the frame budget', () => {
  it.each([
    ['cheap frames', [2, 3, 2, 3], 'ok'],
    ['costly frames', [9, 8, 10, 9], 'over'],
    ['one slow frame among cheap ones', [10, 1, 1, 1], 'ok'],
    ['exactly on budget', [4, 4, 4, 4], 'ok'],
  ])('%s → %s after the sample', (_name, costs, verdict) => {
    const budget = new FrameBudget(4, 4);
    const seen = (costs as number[]).map((ms) => budget.record(ms));
    expect(seen.slice(0, -1)).toEqual(['pending', 'pending', 'pending']);
    expect(seen.at(-1)).toBe(verdict);
  });

  it('stops watching once the sample is in', () => {
    const budget = new FrameBudget(2, 4);
    budget.record(1);
    expect(budget.record(1)).toBe('ok');
    expect(budget.record(500)).toBe('ok');
  });
});
