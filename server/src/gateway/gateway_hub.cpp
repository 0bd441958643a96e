/*
 * Keeps track of the open connections and carries events, presence and typing marks to those
 * entitled to them. Public calls such as publish take one of two ways: with a cluster they
 * broadcast a short text message that comes back through on_cluster_message on each server, and
 * without one they call the matching _local method directly. One mutex guards the connection
 * tables; targets are copied out under it, while policy questions, cluster calls, closing and
 * sending happen after it is released. A connection is entered by attach, subscribes through
 * on_text and is taken out of every table by detach.
 */
#include "gateway/gateway_hub.h"

#include <algorithm>

#include "perm/presence.h"
#include "protocol/protocol.h"
#include "util/ids.h"

namespace lw::gateway {

namespace msg_type = lw::protocol::type;

namespace {

// Takes an id as a JSON string or integer and accepts only positive values. "42" gives 42; "42x"
// stops after two characters and is refused, and a number too large for 64 bits throws and ends as
// no id.
std::optional<std::int64_t> parse_id(const nlohmann::json& v) {
  try {
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      if (s.empty() || s.size() > 20) return std::nullopt;
      std::size_t used = 0;
      long long n = std::stoll(s, &used);
      if (used != s.size() || n <= 0) return std::nullopt;
      return n;
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if (n > 0) return n;
    }
  } catch (const std::exception&) {}
  return std::nullopt;
}

}  // namespace

GatewayHub::GatewayHub(AccessPolicy& policy, const Clock& clock, Framer framer, HubLimits limits)
    : m_policy(policy), m_clock(clock), m_framer(framer), m_limits(limits) {}

std::string GatewayHub::envelope_text(std::string_view type, const nlohmann::json& data) const {
  // Data that is not an object is replaced by an empty one. The type is set last, so it overrides
  // any "type" key in the data.
  nlohmann::json envelope = data.is_object() ? data : nlohmann::json::object();
  envelope["type"] = type;
  // Invalid UTF-8 is replaced instead of making dump throw, so one bad string cannot stop an
  // event.
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Frame GatewayHub::make_frame(std::string_view type, const nlohmann::json& data) const {
  return m_framer(envelope_text(type, data));
}

void GatewayHub::deliver(const std::vector<std::shared_ptr<Peer>>& peers, const Frame& frame) {
  // Queue everywhere first, write afterwards: while the writes go on, events published by others
  // join the queues not yet written.
  std::vector<std::shared_ptr<Peer>> to_flush;
  for (const auto& peer : peers) {
    switch (peer->enqueue(frame)) {
      // A peer whose queue is full is closed, so one slow reader does not hold up the rest. Only
      // those answering Flush are written by this call; Pending ones are left alone.
      case Peer::Queued::Full:
        peer->close();
        break;
      case Peer::Queued::Flush:
        to_flush.push_back(peer);
        break;
      case Peer::Queued::Pending:
        break;
    }
  }
  if (to_flush.empty()) return;
  // Without a writer the calling thread does all the writing itself.
  if (!m_writer) {
    for (const auto& peer : to_flush) peer->flush();
    return;
  }
  // A large audience is split so that every network thread takes a share.
  constexpr std::size_t k_share = 256;
  // For 600 peers this makes shares of 256, 256 and 88.
  for (std::size_t at = 0; at < to_flush.size(); at += k_share) {
    const auto end = to_flush.begin() + static_cast<std::ptrdiff_t>(std::min(at + k_share, to_flush.size()));
    // Each share owns its pointers, so the peers stay alive until the task has run.
    m_writer([share = std::vector<std::shared_ptr<Peer>>(to_flush.begin() + static_cast<std::ptrdiff_t>(at),
                                                         end)] {
      for (const auto& peer : share) peer->flush();
    });
  }
}

// The caller must hold the mutex. For channel readers and server members it returns every
// connection on this server, so the result is only a list of candidates: the caller must still ask
// the policy who may see the event.
std::vector<GatewayHub::Target> GatewayHub::targets_locked(const Audience& to) const {
  std::vector<Target> out;
  auto add = [&](std::uint64_t id) {
    auto it = m_connections.find(id);
    if (it != m_connections.end()) out.push_back({it->second.peer, it->second.user_id});
  };
  switch (to.kind) {
    case Audience::Kind::User:
      if (auto it = m_by_user.find(to.id); it != m_by_user.end())
        for (auto id : it->second) add(id);
      break;
    case Audience::Kind::ChannelSubscribers:
      if (auto it = m_by_channel.find(to.id); it != m_by_channel.end())
        for (auto id : it->second) add(id);
      break;
    case Audience::Kind::ChannelReaders:
    case Audience::Kind::ServerMembers:
      for (const auto& [id, c] : m_connections) out.push_back({c.peer, c.user_id});
      break;
  }
  return out;
}

void GatewayHub::publish(const Audience& to, const std::string& type, nlohmann::json data) {
  // The message reads "E <kind> <id> <json>". This server receives its own broadcast too, so
  // delivering here as well would send the event twice.
  if (m_cluster) {
    m_cluster->broadcast("E " + std::to_string(static_cast<int>(to.kind)) + ' ' + std::to_string(to.id) +
                         ' ' + envelope_text(type, data));
    return;
  }
  publish_local(to, envelope_text(type, data));
}

// Sends in three steps: candidates under the lock, access check without it, then one frame shared
// by all remaining peers. The text is already a full envelope, whether it was made here or came
// from another server.
void GatewayHub::publish_local(const Audience& to, std::string_view text) {
  std::vector<Target> targets;
  {
    std::lock_guard lock(m_mutex);
    targets = targets_locked(to);
  }
  if (targets.empty()) return;

  // The access check runs now, outside the lock, once per distinct user.
  std::unordered_set<std::int64_t> allowed;
  // A user's own events need no policy check, since the candidates were looked up by that very
  // user id.
  if (to.kind == Audience::Kind::User) {
    allowed.insert(to.id);
  } else {
    std::vector<std::int64_t> users;
    users.reserve(targets.size());
    for (const auto& t : targets) users.push_back(t.user_id);
    // Someone with three tabs open appears three times among the targets but is asked about once.
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    allowed = (to.kind == Audience::Kind::ServerMembers) ? m_policy.server_members(to.id, users)
                                                         : m_policy.channel_readers(to.id, users);
  }

  std::vector<std::shared_ptr<Peer>> peers;
  peers.reserve(targets.size());
  for (const auto& t : targets) {
    if (!allowed.count(t.user_id)) continue;
    // Targets hold weak references, so a connection that ended since the lookup is skipped.
    if (auto p = t.peer.lock()) peers.push_back(std::move(p));
  }
  if (peers.empty()) return;
  deliver(peers, m_framer(std::string(text)));
}

// The session's sockets may be on any server, so with a cluster each one looks for them among its
// own connections.
void GatewayHub::end_session(std::int64_t session_id) {
  if (m_cluster) {
    m_cluster->broadcast("S " + std::to_string(session_id));
    return;
  }
  end_session_local(session_id);
}

void GatewayHub::end_session_local(std::int64_t session_id) {
  std::vector<std::shared_ptr<Peer>> to_close;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, c] : m_connections)
      if (c.session_id == session_id)
        if (auto p = c.peer.lock()) to_close.push_back(std::move(p));
  }
  // Closed after the lock is released, because detach takes the same mutex.
  for (auto& p : to_close) p->close();
}

void GatewayHub::close_all() {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, c] : m_connections)
      if (auto p = c.peer.lock()) peers.push_back(std::move(p));
  }
  for (auto& p : peers) p->close();
}

// The chosen status is looked up only for someone connected; anyone else is shown as not connected
// whatever they chose.
std::string GatewayHub::visible_status(std::int64_t user_id) {
  if (!is_connected(user_id)) return perm::seen_by_others("", false);
  return perm::seen_by_others(m_policy.chosen_status(user_id), true);
}

bool GatewayHub::connected_here(std::int64_t user_id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_by_user.find(user_id);
  return it != m_by_user.end() && !it->second.empty();
}

bool GatewayHub::is_connected(std::int64_t user_id) const {
  // The local table is asked first, so the cluster is consulted only for users with no socket
  // here.
  if (connected_here(user_id)) return true;
  return m_cluster && m_cluster->connected({user_id}).count(user_id) > 0;
}

std::unordered_set<std::int64_t> GatewayHub::connected_among(const std::vector<std::int64_t>& users) const {
  std::unordered_set<std::int64_t> out;
  std::vector<std::int64_t> elsewhere;
  {
    std::lock_guard lock(m_mutex);
    for (auto u : users) {
      auto it = m_by_user.find(u);
      if (it != m_by_user.end() && !it->second.empty())
        out.insert(u);
      else
        elsewhere.push_back(u);
    }
  }
  // One question covers all users not found here, asked outside the lock so that a slow cluster
  // does not block the hub.
  if (m_cluster && !elsewhere.empty())
    for (auto u : m_cluster->connected(elsewhere)) out.insert(u);
  return out;
}

std::vector<std::int64_t> GatewayHub::local_users() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::int64_t> out;
  out.reserve(m_by_user.size());
  for (const auto& [user, ids] : m_by_user)
    if (!ids.empty()) out.push_back(user);
  return out;
}

std::size_t GatewayHub::connection_count() const {
  std::lock_guard lock(m_mutex);
  return m_connections.size();
}

std::size_t GatewayHub::subscriber_count(std::int64_t channel_id) const {
  std::lock_guard lock(m_mutex);
  auto it = m_by_channel.find(channel_id);
  return it == m_by_channel.end() ? 0 : it->second.size();
}

// Returns one peer per connection, so each tab of a user is included. It takes the mutex itself
// and must not be called with it held.
std::vector<std::shared_ptr<Peer>> GatewayHub::peers_of_users(
    const std::unordered_set<std::int64_t>& users) const {
  std::vector<std::shared_ptr<Peer>> out;
  std::lock_guard lock(m_mutex);
  for (auto user : users) {
    auto it = m_by_user.find(user);
    if (it == m_by_user.end()) continue;
    for (auto id : it->second)
      if (auto c = m_connections.find(id); c != m_connections.end())
        if (auto p = c->second.peer.lock()) out.push_back(std::move(p));
  }
  return out;
}

void GatewayHub::announce_presence(std::int64_t user_id, const std::string& status) {
  if (m_cluster) {
    m_cluster->broadcast("P " + std::to_string(user_id) + ' ' + status);
    return;
  }
  announce_presence_local(user_id, status);
}

void GatewayHub::announce_presence_local(std::int64_t user_id, const std::string& status) {
  // With nobody connected here, the policy need not be asked who would see the change.
  if (connection_count() == 0) return;
  auto peers_list = m_policy.presence_peers(user_id);
  std::unordered_set<std::int64_t> audience(peers_list.begin(), peers_list.end());
  // The user's own tabs are left out; publish_presence_local, by contrast, adds them.
  audience.erase(user_id);
  auto peers = peers_of_users(audience);
  if (peers.empty()) return;
  deliver(peers,
          make_frame(msg_type::PRESENCE_UPDATE, {{"user_id", std::to_string(user_id)}, {"status", status}}));
}

void GatewayHub::send_presence_init(const std::shared_ptr<Peer>& peer, std::int64_t user_id) {
  auto others = m_policy.presence_peers(user_id);
  others.erase(std::remove(others.begin(), others.end(), user_id), others.end());
  // Asked once for the whole list; a status is then looked up only for those found online.
  auto online = connected_among(others);
  nlohmann::json users = nlohmann::json::array();
  for (auto other : others) {
    if (!online.count(other)) continue;
    users.push_back({{"user_id", std::to_string(other)},
                     {"status", perm::seen_by_others(m_policy.chosen_status(other), true)}});
  }
  // Sent even when nobody is online: the client then gets an empty list.
  deliver({peer}, make_frame(msg_type::PRESENCE_INIT, {{"users", users}}));
}

// Counts sockets apart from the connection table. Test and increment share one lock, so two
// sockets opening together cannot both take the last place.
bool GatewayHub::reserve_socket(std::int64_t user_id, std::size_t max) {
  std::lock_guard lock(m_mutex);
  auto& count = m_sockets_by_user[user_id];
  if (count >= max) {
    // The lookup above creates an entry at zero; with a maximum of 0 it is removed again so
    // refused users leave nothing behind.
    if (count == 0) m_sockets_by_user.erase(user_id);
    return false;
  }
  ++count;
  return true;
}

// Must follow a reserve_socket that returned true, once for each. The entry goes with its last
// socket, so the map holds only users with sockets.
void GatewayHub::release_socket(std::int64_t user_id) {
  std::lock_guard lock(m_mutex);
  auto it = m_sockets_by_user.find(user_id);
  if (it != m_sockets_by_user.end() && --it->second == 0) m_sockets_by_user.erase(it);
}

// Registers the connection, sends it the picture of who is online, then tells others if the user
// has just come online. A second tab gets its own picture but causes no announcement.
std::uint64_t GatewayHub::attach(const std::shared_ptr<Peer>& peer, std::int64_t user_id,
                                 std::int64_t session_id) {
  std::uint64_t id;
  bool first;
  {
    std::lock_guard lock(m_mutex);
    id = m_next_id++;
    Connection c;
    c.id = id;
    c.user_id = user_id;
    c.session_id = session_id;
    c.peer = peer;
    m_connections.emplace(id, std::move(c));
    auto& mine = m_by_user[user_id];
    // Read before the insertion, while the set still shows whether the user had a connection here.
    // With a cluster, the answer is then narrowed to the first on any server.
    first = mine.empty();
    mine.insert(id);
  }
  // Told first, so that the picture below counts this socket wherever it is read.
  if (first && m_cluster) first = m_cluster->user_arrived(user_id);
  send_presence_init(peer, user_id);
  if (first) announce_presence(user_id, visible_status(user_id));
  return id;
}

// Undoes attach and every subscription. A second call for the same id finds nothing and returns,
// so it cannot announce the user offline twice.
void GatewayHub::detach(std::uint64_t connection_id) {
  std::int64_t user_id = 0;
  bool last = false;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(connection_id);
    if (it == m_connections.end()) return;
    user_id = it->second.user_id;
    // The connection's own channel list tells which sets to clean, so this must come before the
    // connection is erased. Emptied sets are removed to keep the map from growing.
    for (auto ch : it->second.channels) {
      auto sub = m_by_channel.find(ch);
      if (sub == m_by_channel.end()) continue;
      sub->second.erase(connection_id);
      if (sub->second.empty()) m_by_channel.erase(sub);
    }
    m_connections.erase(it);
    auto mine = m_by_user.find(user_id);
    if (mine != m_by_user.end()) {
      mine->second.erase(connection_id);
      if (mine->second.empty()) {
        m_by_user.erase(mine);
        last = true;
      }
    }
  }
  // Asked outside the lock: a user who closes the last tab here may still have one on another
  // server and then stays online.
  if (last && m_cluster) last = m_cluster->user_left(user_id);
  if (last) announce_presence(user_id, "offline");
}

// Announces each user as offline without looking at this hub's tables, so the caller must already
// know that they are gone.
void GatewayHub::users_gone(const std::vector<std::int64_t>& users) {
  for (auto u : users) announce_presence(u, "offline");
}

void GatewayHub::presence_changed(std::int64_t user_id) {
  // Others already see a disconnected user as offline, so a change of status has nothing to
  // announce.
  if (!is_connected(user_id)) return;
  announce_presence(user_id, visible_status(user_id));
  // The set of people the user sees may have changed too: a fresh picture for each tab.
  if (m_cluster)
    m_cluster->broadcast("I " + std::to_string(user_id));
  else
    refresh_presence_init_local(user_id);
}

void GatewayHub::refresh_presence_init_local(std::int64_t user_id) {
  std::vector<std::shared_ptr<Peer>> mine = peers_of_users({user_id});
  for (const auto& p : mine) send_presence_init(p, user_id);
}

// Unlike announce_presence, sends an event composed by the caller, turned into text once so that
// every server delivers the same bytes.
void GatewayHub::publish_presence(std::int64_t user_id, const nlohmann::json& event) {
  const std::string text = envelope_text(msg_type::PRESENCE_UPDATE, event);
  if (m_cluster) {
    m_cluster->broadcast("Q " + std::to_string(user_id) + ' ' + text);
    return;
  }
  publish_presence_local(user_id, text);
}

void GatewayHub::publish_presence_local(std::int64_t user_id, std::string_view text) {
  if (connection_count() == 0) return;
  auto peers_list = m_policy.presence_peers(user_id);
  std::unordered_set<std::int64_t> audience(peers_list.begin(), peers_list.end());
  audience.insert(user_id);
  auto peers = peers_of_users(audience);
  if (!peers.empty()) deliver(peers, m_framer(std::string(text)));
}

namespace {

// Splits "<word> <rest>" off the front of a cluster message.
bool next_field(std::string_view& rest, std::string_view& field) {
  // "P 7 online" gives the field "P" and leaves "7 online". Without a space the whole text is the
  // field and the rest is empty; a leading space gives an empty field and false.
  auto sp = rest.find(' ');
  field = rest.substr(0, sp);
  rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
  return !field.empty();
}

}  // namespace

// Acts on a message from any server, this one included. It calls only the _local methods:
// broadcasting from here would send the message round again without end. A message that does not
// parse or has an unknown letter is ignored.
void GatewayHub::on_cluster_message(std::string_view message) {
  std::string_view rest = message, kind, first;
  if (!next_field(rest, kind) || kind.size() != 1 || !next_field(rest, first)) return;
  if (kind[0] == 'E') {
    // "E <audience kind> <id> <event>"
    std::string_view target;
    // The kind must be one digit within the enum's range before it is cast. Only the id is split
    // off after it, so the JSON left in `rest` keeps its spaces.
    if (first.size() != 1 || first[0] < '0' ||
        first[0] > '0' + static_cast<int>(Audience::Kind::ServerMembers) || !next_field(rest, target) ||
        rest.empty())
      return;
    // The qualified name picks the version for plain text; the one at the top of this file takes
    // JSON.
    if (auto target_id = lw::parse_id(target))
      publish_local({static_cast<Audience::Kind>(first[0] - '0'), *target_id}, rest);
    return;
  }
  auto id = lw::parse_id(first);
  if (!id) return;
  switch (kind[0]) {
    case 'P':
      if (!rest.empty()) announce_presence_local(*id, std::string(rest));
      break;
    case 'Q':
      if (!rest.empty()) publish_presence_local(*id, rest);
      break;
    case 'I':
      refresh_presence_init_local(*id);
      break;
    case 'S':
      end_session_local(*id);
      break;
    case 'T':
      // Here the first id is the channel and the rest is the user who types.
      if (auto user = lw::parse_id(rest)) typing_local(*id, *user);
      break;
    default:
      break;
  }
}

// Counts bad frames over a sliding minute; the caller holds the mutex, so the peer is only
// collected for closing afterwards. With a limit of 10, the eleventh bad frame within 60 seconds
// closes the connection.
void GatewayHub::bad_frame_locked(Connection& c, std::vector<std::shared_ptr<Peer>>& to_close) {
  const std::int64_t now = m_clock.now_ms();
  auto& marks = c.bad_frames_ms;
  marks.erase(std::remove_if(marks.begin(), marks.end(), [&](std::int64_t t) { return now - t > 60'000; }),
              marks.end());
  marks.push_back(now);
  if (static_cast<int>(marks.size()) > m_limits.bad_frames_per_minute)
    if (auto p = c.peer.lock()) to_close.push_back(std::move(p));
}

void GatewayHub::on_bad_frame(std::uint64_t connection_id) {
  std::vector<std::shared_ptr<Peer>> to_close;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(connection_id);
    if (it == m_connections.end()) return;
    bad_frame_locked(it->second, to_close);
  }
  for (auto& p : to_close) p->close();
}

void GatewayHub::on_text(std::uint64_t connection_id, std::string_view text) {
  // Exceptions are turned off, so broken JSON gives a value that is not an object. The type then
  // stays empty and the frame is counted as bad below.
  nlohmann::json msg = nlohmann::json::parse(text, nullptr, false);
  std::string type;
  if (msg.is_object()) {
    if (auto t = msg.find("type"); t != msg.end() && t->is_string()) type = t->get<std::string>();
  }

  std::int64_t user_id = 0;
  std::vector<std::shared_ptr<Peer>> to_close;
  std::optional<std::int64_t> typing_channel;
  std::optional<std::int64_t> subscribe_channel;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(connection_id);
    if (it == m_connections.end()) return;
    Connection& c = it->second;
    user_id = c.user_id;
    // Returns before any counting: a heartbeat needs no answer from here.
    if (type == msg_type::HEARTBEAT) return;
    if (type == msg_type::SUBSCRIBE_CHANNEL || type == msg_type::TYPING_START) {
      auto channel = msg.contains("channel_id") ? parse_id(msg["channel_id"]) : std::nullopt;
      if (!channel) {
        bad_frame_locked(c, to_close);
      } else if (type == msg_type::SUBSCRIBE_CHANNEL) {
        subscribe_channel = channel;
      } else {
        const std::int64_t now = m_clock.now_ms();
        auto& last = c.last_typing_ms[*channel];
        // Zero means no typing mark yet. With an interval of 3000, marks at 10,000 and 13,000 pass
        // while one at 11,500 is dropped without moving the start of the interval.
        if (last == 0 || now - last >= m_limits.typing_interval_ms) {
          last = now;
          typing_channel = channel;
        }
      }
    } else {
      bad_frame_locked(c, to_close);
    }
  }
  for (auto& p : to_close) p->close();

  if (subscribe_channel) {
    // Only a channel the user may read joins the set.
    auto readers = m_policy.channel_readers(*subscribe_channel, {user_id});
    if (!readers.count(user_id)) return;
    std::lock_guard lock(m_mutex);
    // The connection may have gone while the policy was asked without the lock, so it is looked up
    // again; otherwise a dead id would stay in the channel's set.
    auto it = m_connections.find(connection_id);
    if (it == m_connections.end()) return;
    // Both sides are written under one lock, because detach relies on this list to find the
    // channel sets. Subscribing twice changes nothing.
    it->second.channels.insert(*subscribe_channel);
    m_by_channel[*subscribe_channel].insert(connection_id);
    return;
  }
  if (typing_channel) {
    // The sender is the connection's user, never what the client claims.
    {
      std::lock_guard lock(m_mutex);
      auto it = m_connections.find(connection_id);
      // A typing mark counts only for a channel this connection has subscribed to, which ties it
      // to the access check made at that time.
      if (it == m_connections.end() || !it->second.channels.count(*typing_channel)) return;
    }
    if (m_cluster)
      m_cluster->broadcast("T " + std::to_string(*typing_channel) + ' ' + std::to_string(user_id));
    else
      typing_local(*typing_channel, user_id);
  }
}

// Shows the mark to other users on this server who may read the channel. The sender's own tabs get
// nothing, since all of that user's connections are skipped.
void GatewayHub::typing_local(std::int64_t channel_id, std::int64_t user_id) {
  std::vector<Target> targets;
  {
    std::lock_guard lock(m_mutex);
    // Every reader: the typing marks show on channels that are not open too.
    targets = targets_locked({Audience::Kind::ChannelReaders, channel_id});
  }
  std::vector<std::int64_t> users;
  for (const auto& t : targets)
    if (t.user_id != user_id) users.push_back(t.user_id);
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  // Tested before the sender is added, so the policy is not asked when nobody else is connected
  // here.
  if (users.empty()) return;
  // The sender joins the question so that one call checks both sides: someone who has lost access
  // since subscribing no longer shows as typing.
  users.push_back(user_id);
  auto allowed = m_policy.channel_readers(channel_id, users);
  if (!allowed.count(user_id)) return;
  std::vector<std::shared_ptr<Peer>> peers;
  for (const auto& t : targets) {
    if (t.user_id == user_id || !allowed.count(t.user_id)) continue;
    if (auto p = t.peer.lock()) peers.push_back(std::move(p));
  }
  deliver(peers, make_frame(msg_type::TYPING_START, {{"channel_id", std::to_string(channel_id)},
                                                     {"user_id", std::to_string(user_id)},
                                                     {"username", m_policy.username(user_id)}}));
}

}  // namespace lw::gateway
