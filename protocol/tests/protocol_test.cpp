// The generated header against fixed values of the permission model and against the catalogue
// it comes from, entry by entry.
#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace {

namespace p = lw::protocol;

// The path is a macro that the build must define. If the file cannot be read, parse throws and the
// calling test fails.
nlohmann::json catalogue() {
  std::ifstream in(LW_PROTOCOL_CATALOGUE);
  return nlohmann::json::parse(in);
}

// Usable where the server needs constants: in templates, switches and static checks.
static_assert(p::perm::VIEW_CHANNEL == std::uint64_t{1} << 18);
// These checks run while compiling, so a lookup that stopped being constexpr would break the build
// and not just a test.
static_assert(p::is_server_event(p::type::MESSAGE_CREATE));
static_assert(!p::is_server_event(p::type::HEARTBEAT));
static_assert(p::is_client_message(p::type::HEARTBEAT));

// The expected values are written out by hand. The comparison with the catalogue would accept a
// flag moved in both places, while this one would not.
TEST(ProtocolHeader, FlagsKeepTheirBitsLabelsAndGroups) {
  EXPECT_EQ(p::k_permissions.size(), 53u);
  EXPECT_EQ(p::k_permissions[18].name, "VIEW_CHANNEL");
  // 274877906944 is 2^38, so the flag sits on bit 38.
  EXPECT_EQ(p::perm::CONNECT_VOICE, 274877906944u);
  EXPECT_EQ(p::perm::FOLLOW_CHANNELS, std::uint64_t{1} << 52);
  // The 53 flags fill bits 0 to 52 without a gap, so the full mask is 2^53 - 1.
  EXPECT_EQ(p::k_all_permissions, (std::uint64_t{1} << 53) - 1);
  const auto& threads = p::k_permissions[36];
  EXPECT_EQ(threads.name, "MANAGE_THREADS");
  EXPECT_EQ(threads.label, "Gérer les fils");
  EXPECT_EQ(threads.group, p::PermissionGroup::Threads);
  EXPECT_EQ(p::k_permissions[1].label, "Voir le journal d'audit");
  EXPECT_EQ(p::k_permission_groups[4].label, "Vocal & Vidéo");
  EXPECT_EQ(p::k_permission_groups[4].colour, "green");
  EXPECT_EQ(p::permission_value("MANAGE_MESSAGES"), std::uint64_t{1} << 22);
  // An unknown name gives no value at all and not 0, which would look like a valid empty mask.
  EXPECT_EQ(p::permission_value("MANAGE_CHANELS"), std::nullopt);
}

TEST(ProtocolHeader, EveryFlagMatchesTheCatalogue) {
  const auto cat = catalogue();
  std::uint64_t seen = 0;
  for (const auto& f : cat["permissions"]) {
    const int bit = f["bit"].get<int>();
    // The table is indexed by bit number, so the order of entries in the catalogue does not
    // matter. A bit beyond the table makes at() throw, which fails the test.
    const auto& row = p::k_permissions.at(static_cast<std::size_t>(bit));
    SCOPED_TRACE(f["name"].get<std::string>());
    EXPECT_EQ(row.name, f["name"].get<std::string>());
    EXPECT_EQ(row.bit, bit);
    EXPECT_EQ(row.value, std::uint64_t{1} << bit);
    EXPECT_EQ(row.label, f["label"].get<std::string>());
    EXPECT_EQ(row.description, f["description"].get<std::string>());
    // The group's enum value doubles as its index in k_permission_groups, so reordering one
    // without the other fails here.
    EXPECT_EQ(p::k_permission_groups.at(static_cast<std::size_t>(row.group)).key,
              f["group"].get<std::string>());
    seen |= row.value;
  }
  // Catches the opposite gap: a flag in the header that the catalogue lacks leaves its bit unset
  // in seen.
  EXPECT_EQ(seen, p::k_all_permissions);
}

TEST(ProtocolHeader, EveryMessageMatchesTheCatalogue) {
  const auto cat = catalogue();
  std::size_t to_server = 0, to_client = 0;
  for (const auto& m : cat["messages"]) {
    const auto name = m["name"].get<std::string>();
    // Any direction other than "client_to_server" is treated as going to the client.
    const bool c2s = m["direction"] == "client_to_server";
    SCOPED_TRACE(name + (c2s ? " to server" : " to client"));
    const p::Message* found = c2s ? p::find_client_message(name) : p::find_server_event(name);
    // This has to stop the test, because the pointer is dereferenced just below.
    ASSERT_NE(found, nullptr);
    // The conditional yields the counter itself, so the increment applies to the one chosen.
    ++(c2s ? to_server : to_client);
    EXPECT_EQ(found->name, name);
    EXPECT_EQ(found->feature, m["feature"].get<std::string>());
    // The catalogue may leave out a flag that is false, hence the default. The same holds for
    // "optional" and "nullable" below.
    EXPECT_EQ(found->skips_sender, m.value("skips_sender", false));
    EXPECT_EQ(found->audience == p::Audience::Gateway, c2s);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(found->fields.size(), m["fields"].size());
    for (std::size_t i = 0; i < found->fields.size(); ++i) {
      const auto& f = m["fields"][i];
      EXPECT_EQ(found->fields[i].name, f["name"].get<std::string>());
      EXPECT_EQ(found->fields[i].optional, f.value("optional", false));
      EXPECT_EQ(found->fields[i].nullable, f.value("nullable", false));
    }
  }
  // Each catalogue entry was found by name above, so with distinct names equal counts mean that
  // the tables hold no extra rows.
  EXPECT_EQ(to_server, p::k_client_messages.size());
  EXPECT_EQ(to_client, p::k_server_events.size());
}

TEST(ProtocolHeader, LookupsFindEveryNameAndNothingElse) {
  // Addresses are compared, not contents, so m must be a reference into the table. Two rows with
  // the same name would also fail, as one of them could not be found.
  for (const auto& m : p::k_server_events) EXPECT_EQ(p::find_server_event(m.name), &m);
  for (const auto& m : p::k_client_messages) EXPECT_EQ(p::find_client_message(m.name), &m);
  // Near misses: an empty name, short strings, a real name cut by one letter or extended by one,
  // and the wrong case.
  for (const char* wrong : {"", "A", "ZZZ", "MESSAGE_CREAT", "MESSAGE_CREATED", "message_create"}) {
    EXPECT_FALSE(p::is_server_event(wrong)) << wrong;
    EXPECT_FALSE(p::is_client_message(wrong)) << wrong;
  }
  // Names that go both ways are found in both tables with their own fields.
  const auto* sent = p::find_client_message(p::type::TYPING_START);
  const auto* received = p::find_server_event(p::type::TYPING_START);
  // Both pointers are needed below. The same name has one field when sent and three when received,
  // so a lookup in the wrong table would show.
  ASSERT_TRUE(sent && received);
  EXPECT_EQ(sent->fields.size(), 1u);
  EXPECT_EQ(received->fields.size(), 3u);
  EXPECT_EQ(received->audience, p::Audience::ChannelReaders);
  EXPECT_TRUE(received->skips_sender);
}

}  // namespace
