// Loading and checking the protocol catalogue. Every generator and check goes through
// `loadCatalogue`, so an invalid catalogue never produces code.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const CATALOGUE_PATH = fileURLToPath(new URL('../catalogue.json', import.meta.url));

export const DIRECTIONS = ['client_to_server', 'server_to_client'];
export const FIELD_TYPES = ['id', 'string', 'integer', 'number', 'boolean', 'object', 'array', 'unknown'];
export const FLAG_COUNT = 53;

const UPPER_NAME = /^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*$/;
const FIELD_NAME = /^[a-z][a-z0-9]*(?:_[a-z0-9]+)*$/;
const GROUP_KEY = /^[a-z]+$/;
const FIELD_KEYS = new Set(['name', 'type', 'optional', 'nullable', 'values', 'fields', 'items', 'description']);
const ITEM_KEYS = new Set(['type', 'values', 'fields', 'items']);
const MESSAGE_KEYS = new Set(['name', 'direction', 'feature', 'audience', 'skips_sender', 'description', 'fields']);
const PERMISSION_KEYS = new Set(['name', 'bit', 'label', 'description', 'group']);
const TOP_KEYS = new Set(['field_types', 'audiences', 'features', 'permission_groups', 'permissions', 'messages']);

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const nonEmptyText = (v) => typeof v === 'string' && v.trim() !== '';

function unknownKeys(obj, allowed, where, errors) {
  for (const key of Object.keys(obj)) if (!allowed.has(key)) errors.push(`${where}: unknown member "${key}"`);
}

// A type description: `type` plus what that type allows (values, fields, items).
function checkType(spec, where, errors) {
  if (!FIELD_TYPES.includes(spec.type)) {
    errors.push(`${where}: type ${JSON.stringify(spec.type)} is not one of ${FIELD_TYPES.join(', ')}`);
    return;
  }
  if (spec.values !== undefined) {
    if (spec.type !== 'string') errors.push(`${where}: values are only for strings`);
    else if (!Array.isArray(spec.values) || spec.values.length === 0 || !spec.values.every(nonEmptyText))
      errors.push(`${where}: values must be a non-empty list of texts`);
    else if (new Set(spec.values).size !== spec.values.length) errors.push(`${where}: values repeat`);
  }
  if (spec.fields !== undefined) {
    if (spec.type !== 'object') errors.push(`${where}: fields are only for objects`);
    else checkFields(spec.fields, where, errors);
  }
  if (spec.type === 'array') {
    if (!isObject(spec.items)) errors.push(`${where}: an array needs items`);
    else {
      unknownKeys(spec.items, ITEM_KEYS, `${where} items`, errors);
      checkType(spec.items, `${where} items`, errors);
    }
  } else if (spec.items !== undefined) errors.push(`${where}: items are only for arrays`);
}

function checkFields(fields, where, errors) {
  if (!Array.isArray(fields)) {
    errors.push(`${where}: fields must be a list`);
    return;
  }
  const seen = new Set();
  for (const [i, field] of fields.entries()) {
    const at = `${where} field ${isObject(field) && typeof field.name === 'string' ? field.name : `#${i}`}`;
    if (!isObject(field)) {
      errors.push(`${at}: must be an object`);
      continue;
    }
    unknownKeys(field, FIELD_KEYS, at, errors);
    if (typeof field.name !== 'string' || !FIELD_NAME.test(field.name)) errors.push(`${at}: name must be lower_snake_case`);
    else if (seen.has(field.name)) errors.push(`${at}: repeated`);
    seen.add(field.name);
    for (const flag of ['optional', 'nullable'])
      if (field[flag] !== undefined && typeof field[flag] !== 'boolean') errors.push(`${at}: ${flag} must be a boolean`);
    if (field.description !== undefined && !nonEmptyText(field.description)) errors.push(`${at}: empty description`);
    checkType(field, at, errors);
  }
}

/** Every problem of the catalogue, as one line each; an empty list means it is valid. */
export function validateCatalogue(cat) {
  const errors = [];
  if (!isObject(cat)) return ['the catalogue must be a JSON object'];
  unknownKeys(cat, TOP_KEYS, 'catalogue', errors);

  if (!isObject(cat.field_types) || FIELD_TYPES.some((t) => !nonEmptyText(cat.field_types[t])) ||
      Object.keys(cat.field_types).length !== FIELD_TYPES.length)
    errors.push(`field_types must describe exactly ${FIELD_TYPES.join(', ')}`);

  const audiences = isObject(cat.audiences) ? cat.audiences : {};
  if (!isObject(cat.audiences) || Object.keys(audiences).length === 0) errors.push('audiences must be a non-empty object');
  for (const [key, text] of Object.entries(audiences)) {
    if (!FIELD_NAME.test(key)) errors.push(`audience ${key}: key must be lower_snake_case`);
    if (!nonEmptyText(text)) errors.push(`audience ${key}: needs a description`);
  }
  if (!('gateway' in audiences)) errors.push('audiences must define "gateway" (what the server itself receives)');

  const features = Array.isArray(cat.features) ? cat.features : [];
  if (!Array.isArray(cat.features) || !features.every(nonEmptyText)) errors.push('features must be a list of texts');
  if (new Set(features).size !== features.length) errors.push('features repeat');
  for (const f of features) if (/\d/.test(f)) errors.push(`feature "${f}": a feature is a plain name, without numbers`);

  const groups = Array.isArray(cat.permission_groups) ? cat.permission_groups : [];
  if (!Array.isArray(cat.permission_groups) || groups.length === 0) errors.push('permission_groups must be a non-empty list');
  const groupKeys = new Set();
  for (const g of groups) {
    const at = `permission group ${isObject(g) ? g.key : '?'}`;
    if (!isObject(g) || !GROUP_KEY.test(g.key ?? '') || !nonEmptyText(g.label) || !nonEmptyText(g.colour)) {
      errors.push(`${at}: needs key (lower case), label and colour`);
      continue;
    }
    unknownKeys(g, new Set(['key', 'label', 'colour']), at, errors);
    if (groupKeys.has(g.key)) errors.push(`${at}: repeated`);
    groupKeys.add(g.key);
  }

  const perms = Array.isArray(cat.permissions) ? cat.permissions : [];
  if (!Array.isArray(cat.permissions)) errors.push('permissions must be a list');
  const permNames = new Set();
  const bits = new Set();
  for (const [i, p] of perms.entries()) {
    const at = `permission ${isObject(p) && typeof p.name === 'string' ? p.name : `#${i}`}`;
    if (!isObject(p)) {
      errors.push(`${at}: must be an object`);
      continue;
    }
    unknownKeys(p, PERMISSION_KEYS, at, errors);
    if (typeof p.name !== 'string' || !UPPER_NAME.test(p.name)) errors.push(`${at}: name must be UPPER_SNAKE_CASE`);
    else if (permNames.has(p.name)) errors.push(`${at}: name repeated`);
    permNames.add(p.name);
    if (!Number.isInteger(p.bit) || p.bit < 0 || p.bit >= FLAG_COUNT) errors.push(`${at}: bit must be an integer from 0 to ${FLAG_COUNT - 1}`);
    else if (bits.has(p.bit)) errors.push(`${at}: bit ${p.bit} repeated`);
    bits.add(p.bit);
    if (!nonEmptyText(p.label)) errors.push(`${at}: needs a label`);
    if (!nonEmptyText(p.description)) errors.push(`${at}: needs a description`);
    if (!groupKeys.has(p.group)) errors.push(`${at}: unknown group ${JSON.stringify(p.group)}`);
  }
  if (perms.length !== FLAG_COUNT) errors.push(`there must be ${FLAG_COUNT} permissions, not ${perms.length}`);

  const messages = Array.isArray(cat.messages) ? cat.messages : [];
  if (!Array.isArray(cat.messages)) errors.push('messages must be a list');
  const seen = new Set();
  for (const [i, m] of messages.entries()) {
    const at = `message ${isObject(m) && typeof m.name === 'string' ? m.name : `#${i}`}${isObject(m) && m.direction ? ` (${m.direction})` : ''}`;
    if (!isObject(m)) {
      errors.push(`${at}: must be an object`);
      continue;
    }
    unknownKeys(m, MESSAGE_KEYS, at, errors);
    if (typeof m.name !== 'string' || !UPPER_NAME.test(m.name)) errors.push(`${at}: name must be UPPER_SNAKE_CASE`);
    if (!DIRECTIONS.includes(m.direction)) errors.push(`${at}: direction must be ${DIRECTIONS.join(' or ')}`);
    const key = `${m.name} ${m.direction}`;
    if (seen.has(key)) errors.push(`${at}: repeated in the same direction`);
    seen.add(key);
    if (permNames.has(m.name)) errors.push(`${at}: also the name of a permission flag`);
    if (!features.includes(m.feature)) errors.push(`${at}: unknown feature ${JSON.stringify(m.feature)}`);
    if (!(typeof m.audience === 'string' && Object.hasOwn(audiences, m.audience)))
      errors.push(`${at}: unknown audience ${JSON.stringify(m.audience)}`);
    else if ((m.audience === 'gateway') !== (m.direction === 'client_to_server'))
      errors.push(`${at}: the audience "gateway" is for client-to-server messages, and only it`);
    if (m.skips_sender !== undefined && (m.skips_sender !== true || m.direction !== 'server_to_client'))
      errors.push(`${at}: skips_sender is only set (to true) on server-to-client events`);
    if (m.description !== undefined && !nonEmptyText(m.description)) errors.push(`${at}: empty description`);
    checkFields(m.fields, at, errors);
    if (Array.isArray(m.fields) && m.fields.some((f) => isObject(f) && f.name === 'type'))
      errors.push(`${at}: "type" is the envelope's own member`);
  }
  return errors;
}

/** Reads and validates; throws one error listing every problem, naming the file. */
export function loadCatalogue(path = CATALOGUE_PATH) {
  let cat;
  try {
    cat = JSON.parse(readFileSync(path, 'utf8'));
  } catch (e) {
    throw new Error(`${path}: ${e.message}`);
  }
  const errors = validateCatalogue(cat);
  if (errors.length) throw new Error(`${path}: invalid catalogue\n  ${errors.join('\n  ')}`);
  return cat;
}

/** Every name the programs may use: event and message names, then flag names. */
export function knownNames(cat) {
  return new Set([...cat.messages.map((m) => m.name), ...cat.permissions.map((p) => p.name)]);
}
