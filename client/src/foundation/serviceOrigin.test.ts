import { describe, expect, it } from 'vitest';
import { resolveServerUrl } from './serviceOrigin';

describe('SERVER_URL', () => {
  const build = 'http://127.0.0.1:8080';
  it.each([
    ['browser mode', null, ''],
    ['the host setting', { serviceOrigin: 'https://chat.example.org' }, 'https://chat.example.org'],
    ['a host setting with a port', { serviceOrigin: 'http://127.0.0.1:9001' }, 'http://127.0.0.1:9001'],
    ['a trailing slash', { serviceOrigin: 'https://chat.example.org/' }, build],
    ['a path', { serviceOrigin: 'https://chat.example.org/api' }, build],
    ['another scheme', { serviceOrigin: 'ftp://chat.example.org' }, build],
    ['not text', { serviceOrigin: 42 }, build],
    ['no setting', {}, build],
  ])('%s', (_what, bridge, expected) => {
    expect(resolveServerUrl(bridge, build)).toBe(expected);
  });

  it('falls back to the default when the build origin is malformed too', () => {
    expect(resolveServerUrl({}, 'nonsense')).toBe('http://127.0.0.1:8080');
  });
});
