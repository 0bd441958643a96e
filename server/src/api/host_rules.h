#pragma once
// Which names this server answers under. A browser tricked into resolving a foreign name to this
// server (DNS rebinding) still sends that foreign name as Host: it must be refused, or every
// same-origin rule would take the attacker's page for this server's own.
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace lw::api {

class HostRules {
 public:
  // "https://chat.example.org" admits "chat.example.org" and "chat.example.org:443".
  void allow_origin(std::string_view origin);
  // The address the server listens on; a wildcard address admits the loopback names instead.
  void allow_listen_address(std::string_view ip, unsigned short port);
  // `host` as a Host header gives it: a name or address, then an optional ":port".
  bool allows(std::string_view host) const;

 private:
  void add_locked(std::string host, unsigned short port, bool default_port);

  mutable std::mutex m_mutex;
  std::set<std::string> m_hosts;  // lower case, with the port
};

}  // namespace lw::api
