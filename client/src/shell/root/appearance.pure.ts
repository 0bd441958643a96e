// The user's appearance settings as document attributes and style variables.

export interface AppearanceOut {
  attributes: Record<string, string>;
  variables: Record<string, string>;
}

const bool = (v: unknown) => (v === true ? 'true' : 'false');
const text = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback);

/** "#5865f2" → "88 101 242"; anything else gives null. */
export function hexToRgb(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value.trim());
  if (!m) return null;
  return [m[1], m[2], m[3]].map((h) => parseInt(h!, 16)).join(' ');
}

export function appearanceFromSettings(settings: Record<string, unknown>): AppearanceOut {
  const attributes: Record<string, string> = {
    'data-reduce-motion': bool(settings.reduce_motion),
    'data-high-contrast': bool(settings.high_contrast),
    'data-streamer-mode': bool(settings.streamer_mode),
    'data-density': text(settings.interface_density, 'normal'),
    'data-glassmorphism': bool(settings.glassmorphism),
    'data-avatar-shape': text(settings.avatar_shape, 'round'),
    'data-message-display': text(settings.message_display, 'normal'),
  };
  const font = text(settings.font_family, 'Inter').replace(/["\\]/g, '');
  const size = typeof settings.font_size_px === 'number' && Number.isFinite(settings.font_size_px) ? settings.font_size_px : 14;
  const variables: Record<string, string> = {
    '--lw-font-family': `"${font}", sans-serif`,
    '--lw-font-size': `${size}px`,
  };
  const accent = hexToRgb(settings.accent_color);
  if (accent) variables['--lw-accent-rgb'] = accent;
  if (typeof settings.font_color === 'string' && settings.font_color) variables['--lw-text'] = settings.font_color;
  if (typeof settings.bg_color === 'string' && settings.bg_color) variables['--lw-bg'] = settings.bg_color;
  return { attributes, variables };
}
