import { strict as assert } from 'node:assert';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { CATALOGUE_PATH, validateCatalogue } from '../lib/catalogue.mjs';

const original = JSON.parse(readFileSync(CATALOGUE_PATH, 'utf8'));
const copy = () => structuredClone(original);
const message = (cat, name, direction = 'server_to_client') =>
  cat.messages.find((m) => m.name === name && m.direction === direction);
const flag = (cat, name) => cat.permissions.find((p) => p.name === name);

test('the checked-in catalogue is valid', () => {
  assert.deepEqual(validateCatalogue(original), []);
});

// Each case breaks one rule of a copy of the real catalogue and names the error it must give.
const broken = [
  ['a repeated bit', (c) => { flag(c, 'SPEAK').bit = 38; }, /permission SPEAK: bit 38 repeated/],
  ['a bit past 52', (c) => { flag(c, 'FOLLOW_CHANNELS').bit = 53; }, /FOLLOW_CHANNELS: bit must be an integer from 0 to 52/],
  ['a flag missing', (c) => { c.permissions.pop(); }, /there must be 53 permissions, not 52/],
  ['a repeated flag name', (c) => { flag(c, 'SPEAK').name = 'STREAM'; }, /permission STREAM: name repeated/],
  ['an unknown group', (c) => { flag(c, 'SPEAK').group = 'audio'; }, /SPEAK: unknown group "audio"/],
  ['a flag without label', (c) => { flag(c, 'SPEAK').label = ' '; }, /SPEAK: needs a label/],
  ['a repeated group', (c) => { c.permission_groups[1].key = 'admin'; }, /permission group admin: repeated/],
  ['an unknown audience', (c) => { message(c, 'MESSAGE_CREATE').audience = 'everyone'; }, /MESSAGE_CREATE \(server_to_client\): unknown audience "everyone"/],
  ['an event sent to the gateway', (c) => { message(c, 'MESSAGE_CREATE').audience = 'gateway'; }, /MESSAGE_CREATE .*"gateway" is for client-to-server/],
  ['a client message with a delivery audience', (c) => { message(c, 'VOICE_JOIN', 'client_to_server').audience = 'voice_room'; }, /VOICE_JOIN .*"gateway" is for client-to-server/],
  ['a message repeated in one direction', (c) => { c.messages.push(structuredClone(message(c, 'MESSAGE_DELETE'))); }, /MESSAGE_DELETE \(server_to_client\): repeated in the same direction/],
  ['a lower-case message name', (c) => { message(c, 'MESSAGE_DELETE').name = 'message_delete'; }, /message_delete .*UPPER_SNAKE_CASE/],
  ['an unknown direction', (c) => { message(c, 'MESSAGE_DELETE').direction = 'both'; }, /direction must be client_to_server or server_to_client/],
  ['a message named like a flag', (c) => { message(c, 'MESSAGE_DELETE').name = 'SPEAK'; }, /SPEAK .*also the name of a permission flag/],
  ['an unknown feature', (c) => { message(c, 'MESSAGE_DELETE').feature = 'chat'; }, /unknown feature "chat"/],
  ['a feature named by number', (c) => { c.features.push('messages 2'); message(c, 'MESSAGE_DELETE').feature = 'messages 2'; }, /plain name, without numbers/],
  ['a field type outside the set', (c) => { message(c, 'MESSAGE_DELETE').fields[0].type = 'snowflake'; }, /field channel_id: type "snowflake" is not one of/],
  ['values on a boolean', (c) => { message(c, 'MESSAGE_PIN_UPDATE').fields[2].values = ['yes']; }, /field pinned: values are only for strings/],
  ['an array without items', (c) => { delete message(c, 'STAGE_STATE').fields[1].items; }, /field speakers: an array needs items/],
  ['a bad nested field', (c) => { message(c, 'STAGE_STATE').fields[1].items.fields[0].type = 'user'; }, /field speakers items field user_id: type "user"/],
  ['a field named type', (c) => { message(c, 'MESSAGE_DELETE').fields.push({ name: 'type', type: 'string' }); }, /"type" is the envelope's own member/],
  ['a repeated field', (c) => { message(c, 'MESSAGE_DELETE').fields.push({ name: 'channel_id', type: 'id' }); }, /field channel_id: repeated/],
  ['a misspelt member', (c) => { message(c, 'MESSAGE_DELETE').fields[0].optinal = true; }, /field channel_id: unknown member "optinal"/],
  ['skips_sender on a client message', (c) => { message(c, 'TYPING', 'client_to_server').skips_sender = true; }, /skips_sender is only set/],
];

for (const [label, breakIt, error] of broken) {
  test(`refuses ${label}`, () => {
    const cat = copy();
    breakIt(cat);
    const errors = validateCatalogue(cat);
    assert.ok(errors.some((e) => error.test(e)), `expected ${error} in:\n${errors.join('\n')}`);
  });
}

test('the same name may go both ways', () => {
  const both = original.messages.filter((m) => m.name === 'VOICE_SIGNAL').map((m) => m.direction).sort();
  assert.deepEqual(both, ['client_to_server', 'server_to_client']);
});

test('flags cover bits 0 to 52 in the six groups, in their shown order', () => {
  assert.deepEqual(original.permissions.map((p) => p.bit).sort((a, b) => a - b), [...Array(53).keys()]);
  assert.deepEqual(original.permission_groups.map((g) => g.key), ['admin', 'members', 'channels', 'threads', 'voice', 'forum']);
});
