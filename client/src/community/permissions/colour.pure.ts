// Role colours travel as integers 0xRRGGBB and are edited as "#rrggbb".

/** "#" and six lower-case hex digits of the value taken as unsigned. */
export function colourHex(value: number): string {
  return `#${(value >>> 0).toString(16).padStart(6, '0')}`;
}

/** The integer of a "#rrggbb" text (the "#" optional); null when it is not one. */
export function parseColour(hex: string): number | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  return m?.[1] ? parseInt(m[1], 16) : null;
}

/** The dot of a role: its colour, or the neutral grey when it has none. */
export function dotColour(value: number): string {
  return value === 0 ? '#99aab5' : colourHex(value);
}

/** The colours of the permission groups' boxes. */
export const GROUP_COLOURS: Record<string, string> = {
  red: '#f23f43',
  orange: '#f57731',
  blue: '#5b9cf6',
  purple: '#a371f7',
  green: '#23a55a',
  yellow: '#f0b232',
};
