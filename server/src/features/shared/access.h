#pragma once
// The caller's standing in the server or channel a route names, read in one go: 404 for what the
// caller may not see, so outsiders learn nothing of it.
#include <cstdint>
#include <string>
#include <utility>

#include "api/error.h"
#include "api/router.h"
#include "api/services.h"
#include "perm/access.h"
#include "protocol/protocol.h"
#include "store/communities.h"

namespace lw::api {

inline constexpr const char* k_no_server = "Serveur introuvable";
inline constexpr const char* k_no_channel = "Canal introuvable";
inline constexpr const char* k_forbidden = "Permissions insuffisantes";

// Everything a server route needs to know about its caller and server, read in one go.
struct Access {
  Caller caller;
  store::ServerRow server;
  perm::Standing who;
  // In the server; in the channel once server_channel() or channel_access() has named one.
  std::uint64_t perms = 0;
  bool has(std::uint64_t flag) const { return (perms & flag) == flag; }
};

// Inside a write: the caller is still a member of the server (which therefore still exists). A
// write that raced the server's deletion or the caller's departure answers 404 instead of tripping
// over a missing row.
Expected<Ok> still_member(store::Conn& c, const Access& a);
// Inside a write: the channel still exists in the server, and the caller is still a member.
Expected<Ok> channel_still_there(store::Conn& c, const Access& a, std::int64_t channel_id);

// As server_access and server_channel, inside a read or write the route already holds, so that a
// route reads its rights and its data in one snapshot.
Expected<Access> server_access_in(store::Conn& c, const Caller& caller, std::int64_t server_id,
                                  std::int64_t now);
Expected<store::ChannelRow> server_channel_in(store::Conn& c, Access& a, std::int64_t channel_id);

// 404 for a missing server and for one the caller is not a member of.
Expected<Access> server_access(Services& s, const Caller& caller, const std::string& id_text);
// The channel of a server route, which must belong to that server and be visible to the caller;
// `a.perms` becomes the caller's set in that channel.
Expected<store::ChannelRow> server_channel(Services& s, Access& a, const std::string& id_text);
// A channel named without its server: the caller must be a member who can see it.
Expected<std::pair<Access, store::ChannelRow>> channel_access(Services& s, const Caller& caller,
                                                              const std::string& id_text);

}  // namespace lw::api
