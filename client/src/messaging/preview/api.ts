import { ApiClient } from '@/foundation/http/client';
import { ogPath, type OgPreview } from './preview.pure';

/** Link previews are read by the server: the page may not read another origin. */
export async function fetchPreview(address: string): Promise<OgPreview> {
  return (await ApiClient.get<OgPreview>(ogPath(address))).data;
}
