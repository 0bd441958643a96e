#pragma once
// Where REST handlers hand the events their writes cause. The gateway implements it; handlers
// only name the audience, and who may actually receive an event is decided at delivery.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace lw::gateway {

struct Audience {
  enum class Kind {
    User,                // every connection of one user
    ChannelSubscribers,  // connections subscribed to a channel
    ChannelReaders,      // every member allowed to read a channel
    ServerMembers,       // every member of a community
  };
  Kind kind;
  std::int64_t id;
};

class Hub {
 public:
  virtual ~Hub() = default;
  // `type` is the event's name (e.g. "MESSAGE_CREATE"); `data` its top-level members.
  virtual void publish(const Audience& to, const std::string& type, nlohmann::json data) = 0;
  // Closes the connections opened with a session, when that session is revoked.
  virtual void end_session(std::int64_t session_id) = 0;
  // What the user's presence looks like to others right now ("offline" when not connected).
  virtual std::string visible_status(std::int64_t /*user_id*/) { return "offline"; }
  // The user's chosen status or the communities they share changed: tell those who see them.
  virtual void presence_changed(std::int64_t /*user_id*/) {}
  // A PRESENCE_UPDATE with these members, to the user's own connections and to those who see them.
  virtual void publish_presence(std::int64_t /*user_id*/, const nlohmann::json& /*event*/) {}
};

}  // namespace lw::gateway
