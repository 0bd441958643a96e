#pragma once
// The activity feed is fed as things happen: each call runs inside the write that made the event,
// so an event that rolls back leaves no entry behind.
#include <cstdint>
#include <string>

#include "features/messages/store.h"
#include "store/database.h"

namespace lw::api::activity {

// After inserting `m`: the members it addresses (store::addressed_members), as a mention or a
// reply, and @everyone / @here when `m.mention_everyone` is set.
void record_message(store::Conn& c, const store::MessageRow& m);
// After a reaction that was not there before: tells the message's author, unless they reacted
// themselves. Adding the same emoji again later does not repeat the entry.
void record_reaction(store::Conn& c, std::int64_t message_id, std::int64_t user_id, const std::string& emoji,
                     std::int64_t now);
// After `user_id` became a member of the server.
void record_join(store::Conn& c, std::int64_t server_id, std::int64_t user_id, std::int64_t now);
// After `m` was pinned by `user_id`.
void record_pin(store::Conn& c, const store::MessageRow& m, std::int64_t user_id, std::int64_t now);

}  // namespace lw::api::activity
