export interface GatewayUrlContext {
  desktop: boolean;
  /** Desktop mode: the service origin, such as "https://chat.example.org". */
  serviceOrigin: string;
  /** Browser mode: the page's protocol ("https:") and host ("chat.example.org:8443"). */
  pageProtocol: string;
  pageHost: string;
}

/**
 * The gateway address for a ticket. In desktop mode the scheme follows the service origin so that
 * an http development server gets ws instead of an unreachable wss.
 */
export function gatewayUrl(ticket: string, ctx: GatewayUrlContext): string {
  let base: string;
  if (ctx.desktop) {
    const origin = new URL(ctx.serviceOrigin);
    base = `${origin.protocol === 'http:' ? 'ws' : 'wss'}://${origin.host}`;
  } else {
    base = `${ctx.pageProtocol === 'https:' ? 'wss' : 'ws'}://${ctx.pageHost}`;
  }
  return `${base}/ws?ticket=${encodeURIComponent(ticket)}`;
}
