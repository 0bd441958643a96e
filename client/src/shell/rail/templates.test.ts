import { describe, expect, it } from 'vitest';
import { applyTemplate, BUILT_IN_TEMPLATES } from './templates';

describe('applyTemplate', () => {
  it('maps template categories to the new ids and skips what fails', async () => {
    const calls: [string, unknown][] = [];
    let n = 0;
    const post = async (path: string, body: unknown) => {
      calls.push([path, body]);
      if ((body as { name: string }).name === 'Vocal') throw new Error('refusé');
      if ((body as { name: string }).name === 'stratégie') throw new Error('refusé');
      return { id: `new${++n}` };
    };
    await applyTemplate(post, 's1', BUILT_IN_TEMPLATES[0]!.template_data);
    expect(calls.map(([, b]) => b)).toEqual([
      { name: 'Texte', position: 0 },
      { name: 'Vocal', position: 1 },
      { name: 'général', type: 'text', position: 0, category_id: 'new1' },
      { name: 'stratégie', type: 'text', position: 1, category_id: 'new1' },
      { name: 'recrutement', type: 'text', position: 2, category_id: 'new1' },
      { name: 'Gaming', type: 'voice', position: 0, category_id: null },
      { name: 'AFK', type: 'voice', position: 1, category_id: null },
    ]);
    expect(calls.every(([p]) => p.startsWith('/servers/s1/'))).toBe(true);
  });
});
