#pragma once
// Open connections per client address, with a cap. A slot is a token: the connection keeps it
// (a WebSocket takes it over from the HTTP session it came from), and the count goes down when
// the last copy of it is dropped.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lw::net {

class ConnectionSlots {
 public:
  explicit ConnectionSlots(std::size_t per_address)
      : m_state(std::make_shared<State>()), m_max(per_address) {}

  // A slot for one more connection from `address`, or null when it already holds the maximum.
  std::shared_ptr<void> take(const std::string& address) {
    std::lock_guard lock(m_state->mutex);
    auto& count = m_state->counts[address];
    if (count >= m_max) {
      if (count == 0) m_state->counts.erase(address);
      return nullptr;
    }
    ++count;
    return std::make_shared<Slot>(m_state, address);
  }

  std::size_t held(const std::string& address) const {
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->counts.find(address);
    return it == m_state->counts.end() ? 0 : it->second;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::size_t> counts;
  };
  // Keeps the state alive: a connection may outlive the server object that counted it.
  struct Slot {
    Slot(std::shared_ptr<State> state, std::string address)
        : state(std::move(state)), address(std::move(address)) {}
    ~Slot() {
      std::lock_guard lock(state->mutex);
      auto it = state->counts.find(address);
      if (it != state->counts.end() && --it->second == 0) state->counts.erase(it);
    }
    std::shared_ptr<State> state;
    std::string address;
  };

  std::shared_ptr<State> m_state;
  std::size_t m_max;
};

}  // namespace lw::net
