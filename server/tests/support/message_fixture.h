#pragma once
// A server with its owner (alice) and one plain member (bob), and the few steps the message
// action suites share: posting, making channels, taking rights away, writing rows directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/protocol.h"
#include "store/communities.h"
#include "store/database.h"
#include "support/harness.h"
#include "util/ids.h"

namespace lw::test {

struct MessageFixture : ::testing::Test, Harness {
  User alice = make_user("alice");  // owner
  User bob = make_user("bob");      // a member with the everyone role
  std::string server = create_server(alice);
  std::string channel = first_channel(alice, server);

  void SetUp() override { join(bob, server); }

  std::string messages_path(const std::string& ch = "") const {
    return "/servers/" + server + "/channels/" + (ch.empty() ? channel : ch) + "/messages";
  }
  Reply post(const User& who, const nlohmann::json& body, const std::string& ch = "") {
    return call("POST", messages_path(ch), &who, body);
  }
  std::string send(const User& who, const std::string& content, const std::string& ch = "") {
    auto r = post(who, {{"content", content}}, ch);
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body.value("id", "");
  }
  std::string make_channel(const std::string& name, const std::string& type = "text") {
    auto r = call("POST", "/servers/" + server + "/channels", &alice, {{"name", name}, {"type", type}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r.body.value("id", "");
  }
  std::int64_t sid() const { return *parse_id(server); }
  static std::int64_t uid(const User& u) { return *parse_id(u.id); }

  void sql(const std::string& text) {
    ASSERT_TRUE(db->write([&](store::Conn& c) {
      c.exec(text.c_str());
      return true;
    }));
  }
  // The everyone role's set becomes the default less `taken`.
  void take_from_everyone(std::uint64_t taken) {
    sql("UPDATE roles SET permissions = " + std::to_string(store::k_everyone_default & ~taken) +
        " WHERE is_everyone = 1 AND server_id = " + server);
  }
  // The channel hidden from the everyone role.
  void hide(const std::string& ch) {
    std::string role;
    ASSERT_TRUE(db->read([&](store::Conn& c) {
      auto s = c.prepare("SELECT id FROM roles WHERE server_id = ?1 AND is_everyone = 1");
      s.bind(1, sid());
      s.step();
      role = id_to_string(s.int64(0));
      return true;
    }));
    ASSERT_EQ(call("PUT", "/channels/" + ch + "/permissions/" + role, &alice,
                   {{"target_type", "role"}, {"allow", 0}, {"deny", lw::protocol::perm::VIEW_CHANNEL}})
                  .status,
              200);
  }
  int events_of(const std::string& type) const {
    int n = 0;
    for (const auto& e : hub.events) n += e.type == type;
    return n;
  }
};

}  // namespace lw::test
