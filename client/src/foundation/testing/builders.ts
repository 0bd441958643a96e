// Records for tests, built the way the API boundary builds them: members left out take the
// defaults a real answer without them would get.
import { decodeChannel, decodeServerDetail } from '../decode';
import type { Channel, ServerDetail } from '../records';

export function makeChannel(fields: Partial<Channel> & Pick<Channel, 'id' | 'name' | 'type'>): Channel {
  return decodeChannel(fields);
}

export function makeServerDetail(fields: Record<string, unknown> = {}): ServerDetail {
  return decodeServerDetail(fields);
}
