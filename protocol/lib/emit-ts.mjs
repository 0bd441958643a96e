// The TypeScript modules generated from the catalogue: message names, the two discriminated
// unions with their field tables, and the permission table with BigInt values.

const HEADER = '// Generated from protocol/catalogue.json by protocol/generate.mjs. Do not edit.\n';

const str = (s) => JSON.stringify(s);
const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
const docText = (s) => s.replaceAll('*/', '*\\/');

function tsType(spec, indent) {
  let base;
  switch (spec.type) {
    case 'id':
      base = 'string';
      break;
    case 'string':
      base = spec.values ? spec.values.map(str).join(' | ') : 'string';
      break;
    case 'integer':
    case 'number':
      base = 'number';
      break;
    case 'boolean':
      base = 'boolean';
      break;
    case 'unknown':
      base = 'unknown';
      break;
    case 'array': {
      const item = tsType(spec.items, indent);
      base = `ReadonlyArray<${item}>`;
      break;
    }
    case 'object':
      // Records the catalogue describes in part stay open to the members it does not list.
      base = objectType(spec.fields ?? [], indent, true);
      break;
    default:
      throw new Error(`unknown field type ${spec.type}`);
  }
  return base;
}

function member(field, indent) {
  const doc = field.description ? `${indent}/** ${docText(field.description)} */\n` : '';
  const type = tsType(field, indent) + (field.nullable ? ' | null' : '');
  return `${doc}${indent}readonly ${field.name}${field.optional ? '?' : ''}: ${type};\n`;
}

function objectType(fields, indent, open) {
  const inner = `${indent}  `;
  let body = fields.map((f) => member(f, inner)).join('');
  if (open) body += `${inner}readonly [member: string]: unknown;\n`;
  if (body === '') return '{}';
  return `{\n${body}${indent}}`;
}

function fieldSpec(spec) {
  const parts = [];
  if (spec.name !== undefined) parts.push(`name: ${str(spec.name)}`);
  parts.push(`type: ${str(spec.type)}`);
  if (spec.optional) parts.push('optional: true');
  if (spec.nullable) parts.push('nullable: true');
  if (spec.values) parts.push(`values: [${spec.values.map(str).join(', ')}]`);
  if (spec.fields) parts.push(`fields: [${spec.fields.map(fieldSpec).join(', ')}]`);
  if (spec.items) parts.push(`items: ${fieldSpec(spec.items)}`);
  return `{ ${parts.join(', ')} }`;
}

function direction(cat, dir, names) {
  const list = cat.messages.filter((m) => m.direction === dir).sort(byName);
  const { map, union, of, types, typeName, fields, info } = names;
  let out = '';
  out += `export const ${types} = [\n${list.map((m) => `  ${str(m.name)},\n`).join('')}] as const;\n`;
  out += `export type ${typeName} = (typeof ${types})[number];\n\n`;
  out += `export interface ${map} {\n`;
  for (const m of list) {
    const doc = [m.description, `Audience: ${m.audience}${m.skips_sender ? ', not the sender' : ''}. Feature: ${m.feature}.`]
      .filter(Boolean)
      .join(' ');
    out += `  /** ${docText(doc)} */\n`;
    const body = [{ name: 'type', literal: m.name }, ...m.fields];
    out += `  ${m.name}: {\n`;
    for (const f of body) out += f.literal ? `    readonly type: ${str(f.literal)};\n` : member(f, '    ');
    out += '  };\n';
  }
  out += '}\n\n';
  out += `export type ${union} = ${map}[${typeName}];\n`;
  out += `export type ${of}<K extends ${typeName}> = ${map}[K];\n\n`;
  out += `export const ${fields}: { readonly [K in ${typeName}]: readonly FieldSpec[] } = {\n`;
  for (const m of list) out += `  ${m.name}: [${m.fields.map(fieldSpec).join(', ')}],\n`;
  out += '};\n\n';
  out += `export const ${info}: { readonly [K in ${typeName}]: MessageInfo } = {\n`;
  for (const m of list)
    out += `  ${m.name}: { audience: ${str(m.audience)}, feature: ${str(m.feature)}, skipsSender: ${m.skips_sender === true} },\n`;
  out += '};\n';
  return out;
}

export function emitMessages(cat) {
  const all = [...new Set(cat.messages.map((m) => m.name))].sort();
  const audiences = Object.keys(cat.audiences).sort();
  let out = HEADER;
  out += '\n/** Every gateway message name, both directions. */\n';
  out += `export const MESSAGE_NAMES = {\n${all.map((n) => `  ${n}: ${str(n)},\n`).join('')}} as const;\n`;
  out += 'export type MessageName = keyof typeof MESSAGE_NAMES;\n\n';
  out += `export type FieldType = ${['id', 'string', 'integer', 'number', 'boolean', 'object', 'array', 'unknown'].map(str).join(' | ')};\n`;
  out += 'export interface FieldSpec {\n  readonly name?: string;\n  readonly type: FieldType;\n  readonly optional?: boolean;\n';
  out += '  readonly nullable?: boolean;\n  readonly values?: readonly string[];\n  readonly fields?: readonly FieldSpec[];\n';
  out += '  readonly items?: FieldSpec;\n}\n\n';
  out += `export type Audience = ${audiences.map(str).join(' | ')};\n`;
  out += 'export interface MessageInfo {\n  readonly audience: Audience;\n  readonly feature: string;\n  readonly skipsSender: boolean;\n}\n\n';
  out += '/** Who receives a message of each audience. */\n';
  out += `export const AUDIENCES: { readonly [K in Audience]: string } = {\n${audiences
    .map((a) => `  ${a}: ${str(cat.audiences[a])},\n`)
    .join('')}};\n\n`;
  out += '// Server to client.\n';
  out += direction(cat, 'server_to_client', {
    types: 'SERVER_EVENT_TYPES',
    typeName: 'ServerEventType',
    map: 'ServerEventMap',
    union: 'ServerMessage',
    of: 'ServerMessageOf',
    fields: 'SERVER_EVENT_FIELDS',
    info: 'SERVER_EVENT_INFO',
  });
  out += '\n// Client to server.\n';
  out += direction(cat, 'client_to_server', {
    types: 'CLIENT_MESSAGE_TYPES',
    typeName: 'ClientMessageType',
    map: 'ClientMessageMap',
    union: 'ClientMessage',
    of: 'ClientMessageOf',
    fields: 'CLIENT_MESSAGE_FIELDS',
    info: 'CLIENT_MESSAGE_INFO',
  });
  return out;
}

export function emitPermissions(cat) {
  const perms = [...cat.permissions].sort((a, b) => a.bit - b.bit);
  const groups = cat.permission_groups;
  let out = HEADER;
  out += '// Sets reach bit 52, past the 32 bits of the bitwise operators: values are BigInt.\n\n';
  out += `export type PermissionName =\n${perms.map((p) => `  | ${str(p.name)}`).join('\n')};\n`;
  out += `export type PermissionGroupKey = ${groups.map((g) => str(g.key)).join(' | ')};\n\n`;
  out += 'export interface PermissionGroup {\n  readonly key: PermissionGroupKey;\n  readonly label: string;\n  readonly colour: string;\n}\n\n';
  out += 'export interface PermissionInfo {\n  readonly name: PermissionName;\n  readonly bit: number;\n  readonly value: bigint;\n';
  out += '  readonly label: string;\n  readonly description: string;\n  readonly group: PermissionGroupKey;\n}\n\n';
  out += '/** The groups, in the order they are shown. */\n';
  out += `export const PERMISSION_GROUPS: readonly PermissionGroup[] = [\n${groups
    .map((g) => `  { key: ${str(g.key)}, label: ${str(g.label)}, colour: ${str(g.colour)} },\n`)
    .join('')}];\n\n`;
  out += 'export const PERMISSIONS: { readonly [K in PermissionName]: PermissionInfo } = {\n';
  for (const p of perms) {
    out += `  ${p.name}: {\n    name: ${str(p.name)},\n    bit: ${p.bit},\n    value: 1n << ${p.bit}n,\n`;
    out += `    label: ${str(p.label)},\n    description: ${str(p.description)},\n    group: ${str(p.group)},\n  },\n`;
  }
  out += '};\n\n';
  out += '/** Every flag, by bit. */\n';
  out += 'export const PERMISSION_LIST: readonly PermissionInfo[] = [\n';
  out += perms.map((p) => `  PERMISSIONS.${p.name},\n`).join('');
  out += '];\n\n';
  out += `export const ALL_PERMISSIONS: bigint = (1n << ${perms.length}n) - 1n;\n`;
  return out;
}

export function emitIndex() {
  return `${HEADER}export * from './messages';\nexport * from './permissions';\n`;
}
