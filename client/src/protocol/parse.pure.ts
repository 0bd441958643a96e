// A received gateway frame is checked once against the catalogue's field table, so handlers get
// a typed message and need not test its members again.
import { SERVER_EVENT_FIELDS, type FieldSpec, type ServerEventType, type ServerMessage } from './generated';

// Marks a member that does not match its field (null can be a valid reading).
const INVALID = Symbol('invalid');

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

function read(value: unknown, spec: FieldSpec): unknown {
  if (spec.type === 'unknown') return value;
  if (value === null) return spec.nullable ? null : INVALID;
  switch (spec.type) {
    case 'id':
      // Identifiers are strings; one that arrives as a number is compared as its text.
      if (typeof value === 'string') return value;
      return typeof value === 'number' && Number.isSafeInteger(value) ? String(value) : INVALID;
    case 'string':
      return typeof value === 'string' && (!spec.values || spec.values.includes(value)) ? value : INVALID;
    case 'integer':
      return Number.isInteger(value) ? value : INVALID;
    case 'number':
      return typeof value === 'number' && Number.isFinite(value) ? value : INVALID;
    case 'boolean':
      return typeof value === 'boolean' ? value : INVALID;
    case 'array': {
      if (!Array.isArray(value) || !spec.items) return INVALID;
      const out: unknown[] = [];
      for (const item of value) {
        const r = read(item, spec.items);
        if (r === INVALID) return INVALID;
        out.push(r);
      }
      return out;
    }
    case 'object':
      return isRecord(value) ? readMembers(value, spec.fields ?? []) : INVALID;
  }
}

// Members the catalogue does not list are kept as they came.
function readMembers(obj: Record<string, unknown>, fields: readonly FieldSpec[]): Record<string, unknown> | typeof INVALID {
  const out: Record<string, unknown> = { ...obj };
  for (const field of fields) {
    const name = field.name ?? '';
    const value = Object.hasOwn(obj, name) ? obj[name] : undefined;
    if (value === undefined) {
      if (field.optional) continue;
      return INVALID;
    }
    const r = read(value, field);
    if (r === INVALID) return INVALID;
    out[name] = r;
  }
  return out;
}

export function isServerEventType(type: unknown): type is ServerEventType {
  return typeof type === 'string' && Object.hasOwn(SERVER_EVENT_FIELDS, type);
}

/** The frame as a typed server event, or null when its type is unknown or a member is wrong. */
export function parseServerMessage(data: unknown): ServerMessage | null {
  if (!isRecord(data) || !isServerEventType(data.type)) return null;
  const out = readMembers(data, SERVER_EVENT_FIELDS[data.type]);
  return out === INVALID ? null : (out as unknown as ServerMessage);
}
