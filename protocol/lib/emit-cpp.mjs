// The C++ header generated from the catalogue: message names as `std::string_view` constants,
// the message tables with their top-level fields, and the permission table as 64-bit values.

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

/** A C++ string literal; the text stays UTF-8, only quotes, backslashes and controls are escaped. */
export function cppString(s) {
  let out = '"';
  for (const ch of s) {
    if (ch === '"' || ch === '\\') out += `\\${ch}`;
    else if (ch === '\n') out += '\\n';
    // Octal, not hex: a hex escape would swallow the hex digits that follow it.
    else if (ch.codePointAt(0) < 0x20) out += `\\${ch.codePointAt(0).toString(8).padStart(3, '0')}`;
    else out += ch;
  }
  return `${out}"`;
}

const pascal = (key) => key.split(/[_\s]+/).map((w) => w[0].toUpperCase() + w.slice(1)).join('');
const comment = (s) => s.replace(/\s+/g, ' ');

const FIELD_TYPE = {
  id: 'Id',
  string: 'String',
  integer: 'Integer',
  number: 'Number',
  boolean: 'Boolean',
  object: 'Object',
  array: 'Array',
  unknown: 'Unknown',
};

function table(cat, dir, arrayName, prefix) {
  const list = cat.messages.filter((m) => m.direction === dir).sort(byName);
  let out = '';
  for (const m of list) {
    if (m.fields.length === 0) continue;
    out += `inline constexpr Field ${prefix}${m.name}[] = {\n`;
    for (const f of m.fields)
      out += `    {${cppString(f.name)}, FieldType::${FIELD_TYPE[f.type]}, ${!!f.optional}, ${!!f.nullable}},\n`;
    out += '};\n';
  }
  out += `}  // namespace detail\n\n`;
  out += `inline constexpr std::array<Message, ${list.length}> ${arrayName} = {{\n`;
  for (const m of list) {
    const fields = m.fields.length ? `detail::${prefix}${m.name}` : 'std::span<const Field>{}';
    out += `    {type::${m.name}, Direction::${dir === 'client_to_server' ? 'ClientToServer' : 'ServerToClient'}, `;
    out += `Audience::${pascal(m.audience)}, ${m.skips_sender === true}, ${cppString(m.feature)}, ${fields}},\n`;
  }
  out += '}};\n';
  return out;
}

export function emitHeader(cat) {
  const names = [...new Set(cat.messages.map((m) => m.name))].sort();
  const audiences = Object.keys(cat.audiences).sort();
  const perms = [...cat.permissions].sort((a, b) => a.bit - b.bit);
  const groups = cat.permission_groups;
  let out = '';
  out += '// Generated from protocol/catalogue.json by protocol/generate.mjs. Do not edit.\n';
  out += '#pragma once\n\n#include <array>\n#include <cstdint>\n#include <optional>\n#include <span>\n#include <string_view>\n\n';
  out += 'namespace lw::protocol {\n\n';
  out += 'enum class Direction : std::uint8_t { ClientToServer, ServerToClient };\n';
  out += `enum class FieldType : std::uint8_t { ${Object.values(FIELD_TYPE).join(', ')} };\n`;
  out += '// Who receives a message; the catalogue describes each one.\n';
  out += `enum class Audience : std::uint8_t {\n${audiences.map((a) => `  ${pascal(a)},  // ${comment(cat.audiences[a])}\n`).join('')}};\n\n`;
  out += 'struct Field {\n  std::string_view name;\n  FieldType type;\n  bool optional;\n  bool nullable;\n};\n\n';
  out += 'struct Message {\n  std::string_view name;\n  Direction direction;\n  Audience audience;\n';
  out += '  bool skips_sender;\n  std::string_view feature;\n  std::span<const Field> fields;\n};\n\n';
  out += '// Every gateway message name, both directions, as the `type` member carries it.\n';
  out += 'namespace type {\n';
  for (const n of names) out += `inline constexpr std::string_view ${n} = ${cppString(n)};\n`;
  out += '}  // namespace type\n\n';
  out += 'namespace detail {\n';
  out += table(cat, 'client_to_server', 'k_client_messages', 'k_c2s_');
  out += '\nnamespace detail {\n';
  out += table(cat, 'server_to_client', 'k_server_events', 'k_s2c_');
  out += `
// Both tables are sorted by name.
template <std::size_t N>
constexpr const Message* find_message(const std::array<Message, N>& list, std::string_view name) {
  std::size_t lo = 0, hi = N;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (list[mid].name == name) return &list[mid];
    if (list[mid].name < name) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

constexpr const Message* find_client_message(std::string_view name) { return find_message(k_client_messages, name); }
constexpr const Message* find_server_event(std::string_view name) { return find_message(k_server_events, name); }
constexpr bool is_client_message(std::string_view name) { return find_client_message(name) != nullptr; }
constexpr bool is_server_event(std::string_view name) { return find_server_event(name) != nullptr; }

`;
  out += `enum class PermissionGroup : std::uint8_t { ${groups.map((g) => pascal(g.key)).join(', ')} };\n\n`;
  out += 'struct PermissionGroupInfo {\n  PermissionGroup group;\n  std::string_view key;\n  std::string_view label;\n  std::string_view colour;\n};\n\n';
  out += '// In the order they are shown.\n';
  out += `inline constexpr std::array<PermissionGroupInfo, ${groups.length}> k_permission_groups = {{\n`;
  for (const g of groups)
    out += `    {PermissionGroup::${pascal(g.key)}, ${cppString(g.key)}, ${cppString(g.label)}, ${cppString(g.colour)}},\n`;
  out += '}};\n\n';
  out += '// Each flag as its value in a permission set (2 to the power of its bit).\n';
  out += 'namespace perm {\n';
  for (const p of perms) out += `inline constexpr std::uint64_t ${p.name} = std::uint64_t{1} << ${p.bit};\n`;
  out += '}  // namespace perm\n\n';
  out += `inline constexpr std::uint64_t k_all_permissions = (std::uint64_t{1} << ${perms.length}) - 1;\n\n`;
  out += 'struct PermissionInfo {\n  std::string_view name;\n  int bit;\n  std::uint64_t value;\n  std::string_view label;\n';
  out += '  std::string_view description;\n  PermissionGroup group;\n};\n\n';
  out += '// By bit.\n';
  out += `inline constexpr std::array<PermissionInfo, ${perms.length}> k_permissions = {{\n`;
  for (const p of perms) {
    out += `    {${cppString(p.name)}, ${p.bit}, perm::${p.name}, ${cppString(p.label)},\n`;
    out += `     ${cppString(p.description)}, PermissionGroup::${pascal(p.group)}},\n`;
  }
  out += '}};\n\n';
  out += `constexpr std::optional<std::uint64_t> permission_value(std::string_view name) {
  for (const auto& p : k_permissions)
    if (p.name == name) return p.value;
  return std::nullopt;
}

}  // namespace lw::protocol
`;
  return out;
}
