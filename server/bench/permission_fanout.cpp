// What the permission rule costs on the delivery path: channel events to 1 000 members' connections
// through the real hub and access policy on a real database, once in a server without roles and
// once with 20 roles (3 per member) and overwrites on the channel for every role, the everyone role
// and 50 members. The sockets are counters, so that the figure is the hub's and the rule's, not the
// network's. Prints figures; asserts nothing.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "gateway/gateway_hub.h"
#include "gateway/store_policy.h"
#include "protocol/protocol.h"
#include "support/harness.h"
#include "util/ids.h"

using namespace lw;
using nlohmann::json;

namespace {

namespace F = lw::protocol::perm;

struct CountingPeer : gateway::Peer {
  std::atomic<long> received{0};
  Queued enqueue(const gateway::Frame&) override {
    received.fetch_add(1, std::memory_order_relaxed);
    return Queued::Pending;
  }
  void close() override {}
};

gateway::Frame plain(std::string_view text) {
  return std::make_shared<gateway::OutFrame>(gateway::OutFrame{std::string(text), 0});
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

struct Figures {
  double deliveries_per_s;
  double events_per_s;
};

Figures measure(test::Harness& h, const std::vector<std::int64_t>& users, std::int64_t channel,
                gateway::Audience::Kind kind, double seconds) {
  gateway::StorePolicy policy(*h.db);
  gateway::GatewayHub hub(policy, h.clock, plain);
  std::vector<std::shared_ptr<CountingPeer>> peers;
  for (auto u : users) {
    auto p = std::make_shared<CountingPeer>();
    auto id = hub.attach(p, u, u);
    hub.on_text(id, json{{"type", "SUBSCRIBE_CHANNEL"}, {"channel_id", std::to_string(channel)}}.dump());
    peers.push_back(p);
  }
  auto count = [&] {
    long n = 0;
    for (const auto& p : peers) n += p->received.load();
    return n;
  };
  const json data = {{"server_id", "1"}, {"channel", {{"id", std::to_string(channel)}, {"topic", "bench"}}}};
  // Warm the statement cache and the database pages first.
  for (int i = 0; i < 20; ++i) hub.publish({kind, channel}, "CHANNEL_UPDATE", data);
  const long before = count();
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::duration<double>(seconds);
  long events = 0;
  while (std::chrono::steady_clock::now() < until) {
    hub.publish({kind, channel}, "CHANNEL_UPDATE", data);
    ++events;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {static_cast<double>(count() - before) / took, static_cast<double>(events) / took};
}

}  // namespace

int main() {
  const int members = env_int("LW_BENCH_MEMBERS", 1000);
  const int role_count = env_int("LW_BENCH_ROLES", 20);
  const double seconds = env_int("LW_BENCH_SECONDS", 1);
  std::mt19937_64 rng(42);

  // Registrations are limited per address; a thousand come from one here.
  test::HarnessOptions options;
  options.configure = [](api::Config& c) { c.ip_attempts = 1'000'000; };
  test::Harness h(options);
  auto owner = h.make_user("owner");
  auto plain_server = h.create_server(owner, "Sans rôles");
  auto roled_server = h.create_server(owner, "Avec rôles");
  std::vector<test::Harness::User> people;
  std::vector<std::int64_t> ids;
  std::fprintf(stderr, "setting up %d members...\n", members);
  for (int i = 0; i < members; ++i) {
    people.push_back(h.make_user("m" + std::to_string(i)));
    h.join(people.back(), plain_server);
    h.join(people.back(), roled_server);
    ids.push_back(*parse_id(people.back().id));
  }

  // 20 roles, each member holding 3; every role, the everyone role and 50 members overwritten on
  // the channel, in ways that leave every member able to view it (so both runs deliver as much).
  std::vector<std::string> roles;
  for (int i = 0; i < role_count; ++i) {
    auto r =
        h.call("POST", "/servers/" + roled_server + "/roles", &owner, {{"name", "r" + std::to_string(i)}});
    roles.push_back(r.body["id"]);
    std::uint64_t set = (rng() & ((std::uint64_t{1} << 53) - 1)) & ~F::ADMINISTRATOR;
    h.call("PATCH", "/servers/" + roled_server + "/roles/" + roles.back(), &owner,
           {{"permissions", set | F::VIEW_CHANNEL}});
  }
  for (const auto& p : people)
    for (int k = 0; k < 3; ++k)
      h.call("PUT", "/servers/" + roled_server + "/members/" + p.id + "/roles/" + roles[rng() % roles.size()],
             &owner);
  auto channel_text = h.first_channel(owner, roled_server);
  std::string everyone;
  for (const auto& r : h.call("GET", "/servers/" + roled_server + "/roles", &owner).body)
    if (r["is_everyone"]) everyone = r["id"];
  auto overwrite = [&](const std::string& target, const char* type, std::uint64_t allow, std::uint64_t deny) {
    h.call("PUT", "/channels/" + channel_text + "/permissions/" + target, &owner,
           {{"target_type", type}, {"allow", allow}, {"deny", deny}});
  };
  overwrite(everyone, "role", F::SEND_MESSAGES, F::VIEW_CHANNEL | F::EMBED_LINKS);
  for (const auto& r : roles) overwrite(r, "role", F::VIEW_CHANNEL | F::ATTACH_FILES, F::SPEAK | F::STREAM);
  for (int i = 0; i < 50 && i < members; ++i)
    overwrite(people[i].id, "member", F::VIEW_CHANNEL, F::ADD_REACTIONS);
  // A member without roles would lose the channel to the everyone overwrite: give each one.
  for (const auto& p : people)
    h.call("PUT", "/servers/" + roled_server + "/members/" + p.id + "/roles/" + roles[0], &owner);

  auto plain_channel = *parse_id(h.first_channel(owner, plain_server));
  auto roled_channel = *parse_id(channel_text);

  std::printf("permission fan-out: %d members' connections, %d roles (3 per member), %.0f s per round\n",
              members, role_count, seconds);
  std::printf("%-22s %-14s %16s %12s\n", "audience", "server", "deliveries/s", "events/s");
  // The two runs alternate, and each keeps its best round: on a shared machine a neighbour's burst
  // lowers one round, never raises it.
  const int rounds = env_int("LW_BENCH_ROUNDS", 5);
  for (auto [label, kind] : {std::pair{"channel subscribers", gateway::Audience::Kind::ChannelSubscribers},
                             std::pair{"channel readers", gateway::Audience::Kind::ChannelReaders}}) {
    Figures a{0, 0}, b{0, 0};
    for (int r = 0; r < rounds; ++r) {
      auto x = measure(h, ids, plain_channel, kind, seconds);
      auto y = measure(h, ids, roled_channel, kind, seconds);
      if (x.deliveries_per_s > a.deliveries_per_s) a = x;
      if (y.deliveries_per_s > b.deliveries_per_s) b = y;
    }
    std::printf("%-22s %-14s %16.0f %12.1f\n", label, "no roles", a.deliveries_per_s, a.events_per_s);
    std::printf("%-22s %-14s %16.0f %12.1f\n", label, "20 roles", b.deliveries_per_s, b.events_per_s);
    std::printf("%-22s with roles / without: %.1f %%\n", label,
                100.0 * b.deliveries_per_s / a.deliveries_per_s);
  }
  return 0;
}
