import { ApiClient } from '../http/client';

/** A single-use ticket for the next socket; the answer is read by the store. */
export async function fetchGatewayTicket(): Promise<unknown> {
  return (await ApiClient.post('/auth/ws-ticket', {})).data;
}
