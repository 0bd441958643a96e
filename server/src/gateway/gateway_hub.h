#pragma once
// The gateway's registry of live connections: subscriptions, fan-out, presence and the few
// client messages that are not REST calls. Transport-free: a WebSocket session is one `Peer`.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/cluster_link.h"
#include "gateway/frame.h"
#include "gateway/hub.h"
#include "util/time.h"

namespace lw::gateway {

// One connection as the hub sees it. Implementations must not call back into the hub from
// these methods: they are called with no hub lock held, but possibly from any thread.
class Peer {
 public:
  enum class Queued {
    Full,     // the outgoing queue overflowed: the caller closes the peer
    Pending,  // queued; somebody is already writing, or the peer is closing
    Flush,    // queued; the caller is to call flush() once it has queued all it has
  };
  virtual ~Peer() = default;
  // The caller that gets Flush writes for everyone until the queue is empty, so frames queued
  // by other threads meanwhile leave in the same write.
  virtual Queued enqueue(const Frame& frame) = 0;
  virtual void flush() {}
  // Ends the connection with a close frame.
  virtual void close() = 0;
};

// Who may receive what, asked when an event is delivered rather than when a channel was
// subscribed to, so that losing access stops delivery at once.
class AccessPolicy {
 public:
  virtual ~AccessPolicy() = default;
  // Of `candidates`, those allowed to read the channel.
  virtual std::unordered_set<std::int64_t> channel_readers(std::int64_t channel_id,
                                                           const std::vector<std::int64_t>& candidates) = 0;
  // Of `candidates`, those who are members of the community.
  virtual std::unordered_set<std::int64_t> server_members(std::int64_t server_id,
                                                          const std::vector<std::int64_t>& candidates) = 0;
  // Users who share at least one community with the user (presence goes to them).
  virtual std::vector<std::int64_t> presence_peers(std::int64_t user_id) = 0;
  // The presence the user chose: "online", "idle", "dnd" or "invisible".
  virtual std::string chosen_status(std::int64_t user_id) = 0;
  virtual std::string username(std::int64_t user_id) = 0;
};

struct HubLimits {
  // Per connection and channel: typing notices closer than this are dropped.
  std::int64_t typing_interval_ms = 1000;
  // Bad frames (not JSON, not an object, unknown type, too large, binary) tolerated per minute
  // before the connection is closed.
  int bad_frames_per_minute = 30;
};

class GatewayHub final : public Hub {
 public:
  // `framer` puts each event's text in the transport's frame, once per event.
  GatewayHub(AccessPolicy& policy, const Clock& clock, Framer framer, HubLimits limits = {});

  // Hub: what REST handlers call.
  void publish(const Audience& to, const std::string& type, nlohmann::json data) override;
  void end_session(std::int64_t session_id) override;

  // Shut-down: every connection gets a close frame.
  void close_all();

  // Where the sockets are written: by default the publishing thread does it before returning;
  // the server hands it to its network threads instead, so that a REST handler answers without
  // waiting for the fan-out, and events published meanwhile share the writes. Set before use.
  void set_writer(std::function<void(std::function<void()>)> post) { m_writer = std::move(post); }

  // Joins a cluster: events and presence then travel through `link` and every server delivers
  // to its own sockets, deciding there who may receive what. Set before use.
  void set_cluster(ClusterLink* link) { m_cluster = link; }
  // A message some server of the cluster, this one included, broadcast.
  void on_cluster_message(std::string_view message);
  // Users who were connected only to a server that died: offline now.
  void users_gone(const std::vector<std::int64_t>& users);
  // Users with a socket on this server.
  std::vector<std::int64_t> local_users() const;

  void presence_changed(std::int64_t user_id) override;
  void publish_presence(std::int64_t user_id, const nlohmann::json& event) override;

  // Holds one of the user's sockets open until release_socket; false when `max` already are.
  // Taken at the upgrade, before anything is sent, so the cap holds however many arrive at once.
  bool reserve_socket(std::int64_t user_id, std::size_t max);
  void release_socket(std::int64_t user_id);

  // Connection life, called by the transport.
  std::uint64_t attach(const std::shared_ptr<Peer>& peer, std::int64_t user_id, std::int64_t session_id);
  void detach(std::uint64_t connection_id);
  // One text frame from the client.
  void on_text(std::uint64_t connection_id, std::string_view text);
  // A frame the transport refused (binary, oversize).
  void on_bad_frame(std::uint64_t connection_id);

  // What a user's presence looks like to others.
  std::string visible_status(std::int64_t user_id) override;
  // Connected to this server or, in a cluster, to any.
  bool is_connected(std::int64_t user_id) const;
  std::size_t connection_count() const;
  std::size_t subscriber_count(std::int64_t channel_id) const;

 private:
  struct Connection {
    std::uint64_t id = 0;
    std::int64_t user_id = 0;
    std::int64_t session_id = 0;
    std::weak_ptr<Peer> peer;
    std::unordered_set<std::int64_t> channels;
    std::unordered_map<std::int64_t, std::int64_t> last_typing_ms;
    std::vector<std::int64_t> bad_frames_ms;
  };
  struct Target {
    std::weak_ptr<Peer> peer;
    std::int64_t user_id;
  };

  // Delivers one frame to each target; peers whose queue overflowed are closed.
  void deliver(const std::vector<std::shared_ptr<Peer>>& peers, const Frame& frame);
  std::vector<Target> targets_locked(const Audience& to) const;
  void publish_local(const Audience& to, std::string_view text);
  void end_session_local(std::int64_t session_id);
  void announce_presence_local(std::int64_t user_id, const std::string& status);
  void publish_presence_local(std::int64_t user_id, std::string_view text);
  void refresh_presence_init_local(std::int64_t user_id);
  void typing_local(std::int64_t channel_id, std::int64_t user_id);
  // Of `users`, those connected here or anywhere in the cluster.
  std::unordered_set<std::int64_t> connected_among(const std::vector<std::int64_t>& users) const;
  bool connected_here(std::int64_t user_id) const;
  std::string envelope_text(std::string_view type, const nlohmann::json& data) const;
  std::vector<std::shared_ptr<Peer>> peers_of_users(const std::unordered_set<std::int64_t>& users) const;
  void announce_presence(std::int64_t user_id, const std::string& status);
  void send_presence_init(const std::shared_ptr<Peer>& peer, std::int64_t user_id);
  void bad_frame_locked(Connection& c, std::vector<std::shared_ptr<Peer>>& to_close);
  Frame make_frame(std::string_view type, const nlohmann::json& data) const;

  AccessPolicy& m_policy;
  const Clock& m_clock;
  Framer m_framer;
  HubLimits m_limits;
  std::function<void(std::function<void()>)> m_writer;
  ClusterLink* m_cluster = nullptr;

  mutable std::mutex m_mutex;
  std::uint64_t m_next_id = 1;
  std::unordered_map<std::uint64_t, Connection> m_connections;
  std::unordered_map<std::int64_t, std::unordered_set<std::uint64_t>> m_by_user;
  std::unordered_map<std::int64_t, std::unordered_set<std::uint64_t>> m_by_channel;
  std::unordered_map<std::int64_t, std::size_t> m_sockets_by_user;
};

}  // namespace lw::gateway
