#pragma once
// What the gateway needs from the other servers of a cluster: one channel every event goes
// through, and who is connected anywhere. Without one, the hub serves its own sockets only.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace lw::gateway {

class ClusterLink {
 public:
  virtual ~ClusterLink() = default;
  // To every server, this one included, in the order sent; each hands it to its hub's
  // on_cluster_message.
  virtual void broadcast(std::string message) = 0;
  // The user's first socket on this server opened: true when they had none on any server.
  virtual bool user_arrived(std::int64_t user_id) = 0;
  // The user's last socket on this server closed: true when none is left on any server.
  virtual bool user_left(std::int64_t user_id) = 0;
  // Of `users`, those with a socket on some server.
  virtual std::unordered_set<std::int64_t> connected(const std::vector<std::int64_t>& users) = 0;
};

}  // namespace lw::gateway
