#pragma once
// Whom a server message addresses: the members it names and the author it answers. The activity
// feed and the mention index read this one answer, written in the same transaction as the message.
#include <cstdint>
#include <map>

#include "features/messages/store.h"
#include "store/database.h"

namespace lw::store {

enum class Addressed { Named, Answered };

// Members of the message's server other than its author: named by "@username" or "@nickname"
// (case-sensitive, followed by the end of the text or anything but an ASCII letter, digit or "_")
// or by "<@id>", or the author of the message it answers. Being named outweighs being answered.
// Empty outside a server. @everyone and @here are the message's own `mention_everyone` flag.
std::map<std::int64_t, Addressed> addressed_members(Conn& c, const MessageRow& m);

// The message's rows in the mention index, replacing those it had: called after inserting a
// message and after an edit that changes its text. Deleting the message deletes its rows.
void index_mentions(Conn& c, const MessageRow& m);

}  // namespace lw::store
