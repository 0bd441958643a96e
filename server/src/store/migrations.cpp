/*
 * Brings a database's schema up to the newest step listed here, on SQLite or PostgreSQL. The steps
 * are written once, in SQLite's dialect, and run in order; for PostgreSQL each one is first
 * rewritten as text by regular expressions. The number of steps already applied is kept in the
 * database itself, and each step commits together with its new number, so an interrupted run
 * resumes at the first step that did not commit. On PostgreSQL an advisory lock held over the
 * whole run makes concurrent servers wait, and the version is read again inside each transaction.
 * A database with a higher number than the list reaches is refused untouched.
 */
#include "store/migrations.h"

#include <iterator>
#include <regex>
#include <string>

#include "store/database.h"

namespace lw::store {

namespace {

// Step n (1-based) brings the schema from version n-1 to n. Never edit a released step.
const char* const k_steps[] = {
    // 1: accounts, sessions, second factor, e-mail verification.
    R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  discriminator TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  email_verified INTEGER NOT NULL DEFAULT 0,
  avatar TEXT, banner TEXT,
  status TEXT NOT NULL DEFAULT 'online',
  custom_status TEXT, custom_status_emoji TEXT, bio TEXT, pronouns TEXT, birthday TEXT,
  focus_mode INTEGER NOT NULL DEFAULT 0,
  totp_secret BLOB,
  totp_pending BLOB,
  totp_last_step INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE recovery_codes (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_hash BLOB NOT NULL,
  pending INTEGER NOT NULL,
  used_at INTEGER,
  PRIMARY KEY (user_id, code_hash)
);
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  access_hash BLOB NOT NULL UNIQUE,
  access_expires_at INTEGER NOT NULL,
  refresh_hash BLOB NOT NULL UNIQUE,
  refresh_expires_at INTEGER NOT NULL,
  device TEXT NOT NULL,
  ip TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE retired_refresh_tokens (
  token_hash BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  retired_at INTEGER NOT NULL
);
CREATE INDEX retired_by_session ON retired_refresh_tokens(session_id);
CREATE TABLE email_codes (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code_hash BLOB NOT NULL,
  expires_at INTEGER NOT NULL,
  tries INTEGER NOT NULL DEFAULT 0
);
)sql",
    // 2: communities: servers, members, roles, categories, channels, invitations, templates.
    R"sql(
CREATE TABLE servers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  owner_id INTEGER NOT NULL REFERENCES users(id),
  icon TEXT, banner TEXT, description TEXT,
  is_public INTEGER NOT NULL DEFAULT 0,
  welcome_message TEXT,
  system_channel_id INTEGER, afk_channel_id INTEGER, rules_channel_id INTEGER,
  vanity_url TEXT,
  content_filter TEXT NOT NULL DEFAULT 'disabled',
  server_category TEXT,
  verification_enabled INTEGER NOT NULL DEFAULT 0,
  verification_rules TEXT,
  boost_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE members (
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id),
  nickname TEXT,
  joined_at INTEGER NOT NULL,
  verified_at INTEGER,
  PRIMARY KEY (server_id, user_id)
) WITHOUT ROWID;
CREATE INDEX members_by_user ON members(user_id, server_id);
CREATE TABLE roles (
  id INTEGER PRIMARY KEY,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color INTEGER NOT NULL DEFAULT 0,
  permissions INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL DEFAULT 0,
  hoisted INTEGER NOT NULL DEFAULT 0,
  mentionable INTEGER NOT NULL DEFAULT 0,
  is_everyone INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX roles_by_server ON roles(server_id);
CREATE TABLE member_roles (
  server_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  role_id INTEGER NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  PRIMARY KEY (server_id, user_id, role_id),
  FOREIGN KEY (server_id, user_id) REFERENCES members(server_id, user_id) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE TABLE categories (
  id INTEGER PRIMARY KEY,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX categories_by_server ON categories(server_id);
CREATE TABLE channels (
  id INTEGER PRIMARY KEY,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,
  topic TEXT,
  slowmode_delay INTEGER NOT NULL DEFAULT 0,
  is_nsfw INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  user_limit INTEGER,
  voice_password_hash TEXT,
  bitrate INTEGER NOT NULL DEFAULT 64000,
  is_auto_create INTEGER NOT NULL DEFAULT 0,
  auto_create_name TEXT,
  is_temporary INTEGER NOT NULL DEFAULT 0,
  default_sort TEXT NOT NULL DEFAULT 'latest_activity',
  require_tag INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX channels_by_server ON channels(server_id, position);
CREATE TABLE channel_hidden (
  user_id INTEGER NOT NULL,
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  PRIMARY KEY (user_id, channel_id)
) WITHOUT ROWID;
CREATE TABLE channel_tags (
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  PRIMARY KEY (channel_id, name)
) WITHOUT ROWID;
CREATE TABLE invites (
  code TEXT PRIMARY KEY,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  creator_id INTEGER NOT NULL,
  max_uses INTEGER NOT NULL DEFAULT 0,
  uses INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER,
  created_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX invites_by_server ON invites(server_id);
CREATE TABLE templates (
  id INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  description TEXT,
  template_data TEXT NOT NULL,
  is_public INTEGER NOT NULL DEFAULT 0,
  usage_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE read_states (
  user_id INTEGER NOT NULL,
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  last_read_id INTEGER NOT NULL,
  PRIMARY KEY (user_id, channel_id)
) WITHOUT ROWID;
)sql",

    // 3: notification settings per channel and per server.
    R"sql(
CREATE TABLE channel_notification_settings (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  level TEXT NOT NULL,
  muted INTEGER NOT NULL,
  PRIMARY KEY (user_id, channel_id)
) WITHOUT ROWID;
CREATE TABLE server_notification_overrides (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  level TEXT NOT NULL,
  muted INTEGER NOT NULL,
  PRIMARY KEY (user_id, server_id)
) WITHOUT ROWID;
)sql",

    // 4: forum tags keep the order they were added in.
    R"sql(
ALTER TABLE channel_tags ADD COLUMN position INTEGER NOT NULL DEFAULT 0;
)sql",

    // 5: per-channel permission overwrites; member timeouts.
    R"sql(
CREATE TABLE channel_overwrites (
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  target_id INTEGER NOT NULL,
  target_type TEXT NOT NULL CHECK (target_type IN ('role', 'member')),
  allow INTEGER NOT NULL DEFAULT 0,
  deny INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (channel_id, target_id)
) WITHOUT ROWID;
CREATE INDEX channel_overwrites_by_target ON channel_overwrites(target_id);
ALTER TABLE members ADD COLUMN timeout_until INTEGER;
-- Bumped by every write that can change what a member may do, so that a cached reading of a
-- server's roles and members is known to be current with one read.
ALTER TABLE servers ADD COLUMN access_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER access_role_insert AFTER INSERT ON roles BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = NEW.server_id; END;
CREATE TRIGGER access_role_update AFTER UPDATE ON roles BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id IN (OLD.server_id, NEW.server_id); END;
CREATE TRIGGER access_role_delete AFTER DELETE ON roles BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = OLD.server_id; END;
CREATE TRIGGER access_member_role_insert AFTER INSERT ON member_roles BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = NEW.server_id; END;
CREATE TRIGGER access_member_role_update AFTER UPDATE ON member_roles BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id IN (OLD.server_id, NEW.server_id); END;
CREATE TRIGGER access_member_role_delete AFTER DELETE ON member_roles BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = OLD.server_id; END;
CREATE TRIGGER access_member_insert AFTER INSERT ON members BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = NEW.server_id; END;
CREATE TRIGGER access_member_update AFTER UPDATE ON members BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id IN (OLD.server_id, NEW.server_id); END;
CREATE TRIGGER access_member_delete AFTER DELETE ON members BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = OLD.server_id; END;
CREATE TRIGGER access_overwrite_insert AFTER INSERT ON channel_overwrites BEGIN
  UPDATE servers SET access_version = access_version + 1
  WHERE id = (SELECT server_id FROM channels WHERE id = NEW.channel_id); END;
CREATE TRIGGER access_overwrite_update AFTER UPDATE ON channel_overwrites BEGIN
  UPDATE servers SET access_version = access_version + 1
  WHERE id IN (SELECT server_id FROM channels WHERE id IN (OLD.channel_id, NEW.channel_id)); END;
CREATE TRIGGER access_overwrite_delete AFTER DELETE ON channel_overwrites BEGIN
  UPDATE servers SET access_version = access_version + 1
  WHERE id = (SELECT server_id FROM channels WHERE id = OLD.channel_id); END;
CREATE TRIGGER access_owner_update AFTER UPDATE OF owner_id ON servers BEGIN
  UPDATE servers SET access_version = access_version + 1 WHERE id = NEW.id; END;
)sql",

    // 6: messages (one id space for channels and, later, conversations), their files,
    // reactions, and where a member last posted (slow mode).
    R"sql(
CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  channel_id INTEGER NOT NULL,
  server_id INTEGER REFERENCES servers(id) ON DELETE CASCADE,
  author_id INTEGER NOT NULL REFERENCES users(id),
  content TEXT,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  expires_at INTEGER,
  pinned INTEGER NOT NULL DEFAULT 0,
  reply_to INTEGER,
  forward_from_id INTEGER,
  forward_from_username TEXT,
  poll_id INTEGER,
  type TEXT,
  mention_everyone INTEGER NOT NULL DEFAULT 0,
  -- Set while the files announced with the message have not come; the sweeper deletes the
  -- message past this time.
  pending_until INTEGER
);
CREATE INDEX messages_by_channel ON messages(channel_id, id);
CREATE INDEX messages_by_author ON messages(author_id);
CREATE INDEX messages_pending ON messages(pending_until) WHERE pending_until IS NOT NULL;
CREATE INDEX messages_expiring ON messages(expires_at) WHERE expires_at IS NOT NULL;
CREATE INDEX messages_pinned ON messages(channel_id) WHERE pinned = 1;
-- A channel's messages go with it (conversations will have no channels row).
CREATE TRIGGER channel_messages_delete AFTER DELETE ON channels BEGIN
  DELETE FROM messages WHERE channel_id = OLD.id; END;
CREATE TABLE attachments (
  id INTEGER PRIMARY KEY,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  stored_name TEXT NOT NULL UNIQUE,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  expires_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX attachments_by_message ON attachments(message_id);
CREATE INDEX attachments_expiring ON attachments(expires_at) WHERE expires_at IS NOT NULL;
-- Files whose rows went (message, channel or server deleted): the sweeper removes them from disk.
CREATE TABLE upload_trash (stored_name TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TRIGGER attachment_file_trash AFTER DELETE ON attachments BEGIN
  INSERT OR IGNORE INTO upload_trash(stored_name) VALUES (OLD.stored_name); END;
CREATE TABLE reactions (
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  emoji TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, emoji, user_id)
) WITHOUT ROWID;
CREATE TABLE slowmode_posts (
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL,
  posted_at INTEGER NOT NULL,
  PRIMARY KEY (channel_id, user_id)
) WITHOUT ROWID;
)sql",

    // 7: stickers (their files follow the attachments' trash) and scheduled messages.
    R"sql(
CREATE TABLE stickers (
  id INTEGER PRIMARY KEY,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  stored_name TEXT NOT NULL UNIQUE,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_by INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX stickers_by_server ON stickers(server_id, id);
CREATE TRIGGER sticker_file_trash AFTER DELETE ON stickers BEGIN
  INSERT OR IGNORE INTO upload_trash(stored_name) VALUES (OLD.stored_name); END;
CREATE TABLE scheduled_messages (
  id INTEGER PRIMARY KEY,
  server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
  channel_id INTEGER NOT NULL,
  author_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  send_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX scheduled_due ON scheduled_messages(send_at);
CREATE INDEX scheduled_by_author ON scheduled_messages(author_id, channel_id, send_at);
CREATE TRIGGER channel_scheduled_delete AFTER DELETE ON channels BEGIN
  DELETE FROM scheduled_messages WHERE channel_id = OLD.id; END;
)sql",

    // 8: earlier versions of edited messages, and the messages each user saved.
    R"sql(
CREATE TABLE message_edits (
  id INTEGER PRIMARY KEY,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  content TEXT,
  -- When this version was written: the message's creation, or the edit before.
  edited_at INTEGER NOT NULL
);
CREATE INDEX message_edits_by_message ON message_edits(message_id, id);
CREATE TABLE saved_messages (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  saved_at INTEGER NOT NULL,
  UNIQUE (user_id, message_id)
);
CREATE INDEX saved_by_message ON saved_messages(message_id);
)sql",

    // 9: reports on messages, reminders, and what each user's activity feed is read from.
    R"sql(
-- A report keeps what was reported, for the moderators, even once the message is gone.
CREATE TABLE message_reports (
  id INTEGER PRIMARY KEY,
  message_id INTEGER NOT NULL,
  server_id INTEGER REFERENCES servers(id) ON DELETE CASCADE,
  channel_id INTEGER NOT NULL,
  author_id INTEGER NOT NULL,
  content TEXT,
  reporter_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  reason TEXT NOT NULL,
  comment TEXT,
  status TEXT NOT NULL DEFAULT 'open',
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX message_reports_open ON message_reports(message_id, reporter_id) WHERE status = 'open';
CREATE INDEX message_reports_by_server ON message_reports(server_id, status, id);
CREATE TABLE reminders (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  remind_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX reminders_due ON reminders(remind_at);
CREATE INDEX reminders_by_user ON reminders(user_id);
CREATE INDEX reminders_by_message ON reminders(message_id);
-- One row per event. `user_id` names whom it concerns (a reply, a mention, a reaction); NULL
-- means every member of the server who may view its channel (a join, a pin, @everyone).
CREATE TABLE activity (
  id INTEGER PRIMARY KEY,
  type TEXT NOT NULL,
  user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
  actor_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  server_id INTEGER REFERENCES servers(id) ON DELETE CASCADE,
  channel_id INTEGER,
  message_id INTEGER REFERENCES messages(id) ON DELETE CASCADE,
  detail TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX activity_by_user ON activity(user_id, id) WHERE user_id IS NOT NULL;
CREATE INDEX activity_by_server ON activity(server_id, id) WHERE user_id IS NULL;
CREATE INDEX activity_by_message ON activity(message_id) WHERE message_id IS NOT NULL;
)sql",

    // 10: the mention index: who each server message names or answers. @everyone and @here are
    // read from the messages themselves rather than written once per member.
    R"sql(
CREATE TABLE message_mentions (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  channel_id INTEGER NOT NULL,
  PRIMARY KEY (user_id, message_id)
) WITHOUT ROWID;
CREATE INDEX message_mentions_by_message ON message_mentions(message_id);
CREATE INDEX messages_to_everyone ON messages(channel_id, id) WHERE mention_everyone = 1;
)sql",

};

// The newest version is simply the length of the list, so appending a step is all it takes to
// raise it. With the ten steps above it is 10, and the last one is k_steps[9].
constexpr int k_count = static_cast<int>(std::size(k_steps));

// SQLite keeps this integer in the database file's header and reports 0 for a new file, so a fresh
// database starts at the first step without any special case.
int user_version(Conn& c) {
  auto s = c.prepare("PRAGMA user_version");
  s.step();
  return static_cast<int>(s.int64(0));
}

// PostgreSQL keeps the version in a table.
int postgres_version(Conn& c) {
  // Runs inside the caller's transaction on each pass of its loop, hence IF NOT EXISTS. On a new
  // database the table, its first row and step 1 are committed together or not at all.
  c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  // Has to come after the CREATE above: PostgreSQL cannot prepare a query on a table that does not
  // exist yet.
  auto s = c.prepare("SELECT version FROM schema_version");
  // No row means the table is new. The row is put in at 0 now because migrate() later records
  // progress with a plain UPDATE, which would change nothing in an empty table and leave the
  // version unrecorded.
  if (!s.step()) {
    c.exec("INSERT INTO schema_version (version) VALUES (0)");
    return 0;
  }
  return static_cast<int>(s.int64(0));
}

// Replaces every match, not just the first. In `with`, a dollar sign is special: $1 and $2 stand
// for the pattern's groups, so a literal dollar would have to be written $$.
std::string replace_all(std::string text, const std::regex& pattern, const std::string& with) {
  return std::regex_replace(text, pattern, with);
}

}  // namespace

// Turns one step's SQLite text into PostgreSQL's by pattern, not by parsing, so a new step has to
// keep to the forms matched here. A trigger must read CREATE TRIGGER name AFTER event ON table
// BEGIN ... ; END; and one with, say, a WHEN clause before BEGIN does not match and passes through
// as it stands. The body ends at the first semicolon followed by END and a semicolon. Keywords are
// matched in capitals only.
std::string postgres_schema(const std::string& sqlite_ddl) {
  // Triggers: SQLite's inline body becomes a function of its own, run for each row.
  static const std::regex trigger(
      R"(CREATE TRIGGER (\w+) (AFTER|BEFORE) (INSERT|UPDATE|DELETE)( OF [\w, ]+)? ON (\w+) BEGIN\s*([\s\S]*?);\s*END;)");
  // The result is pieced together in order: the text before a trigger, the rewritten trigger, the
  // text up to the next one, and at last the remainder.
  std::string out;
  // Marks how far the input has been copied. It points into `sqlite_ddl`, as the match positions
  // do, so the two can be used together as one range.
  auto from = sqlite_ddl.cbegin();
  // The default-constructed `end` is the iterator's end-of-matches value. The iterator keeps a
  // pointer to the pattern, which therefore has to outlive the loop; being static, it does.
  for (std::sregex_iterator it(sqlite_ddl.begin(), sqlite_ddl.end(), trigger), end; it != end; ++it) {
    const auto& m = *it;
    out.append(from, m[0].first);
    // PostgreSQL triggers call a function, so access_role_insert gets access_role_insert_fn,
    // created first because the trigger names it. The $body$ quoting lets the body keep its own
    // quotes and semicolons, and NEW and OLD mean the same in both engines. Group 4 is empty
    // unless the trigger names columns, and brings its own leading space: "UPDATE" plus " OF
    // owner_id". PostgreSQL ignores what an AFTER row trigger returns, and the triggers in the
    // steps are all AFTER, so NULL will do. The pattern leaves out the body's last semicolon,
    // which is put back here.
    out += "CREATE FUNCTION " + m[1].str() + "_fn() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN\n  " +
           m[6].str() + ";\n  RETURN NULL; END $body$;\nCREATE TRIGGER " + m[1].str() + " " + m[2].str() +
           " " + m[3].str() + m[4].str() + " ON " + m[5].str() + " FOR EACH ROW EXECUTE FUNCTION " +
           m[1].str() + "_fn();";
    // Skips the original trigger, so that the next append does not copy it beside its replacement.
    from = m[0].second;
  }
  // For a step without triggers `from` has not moved, and this copies the whole text.
  out.append(from, sqlite_ddl.cend());
  // Ids and times are 64-bit: PostgreSQL's INTEGER is not.
  static const std::regex integer(R"(\bINTEGER\b)"), blob(R"(\bBLOB\b)"), rowid(R"(\)\s*WITHOUT ROWID)");
  // Group 1 is the statement up to its first semicolon and group 2 that semicolon, or nothing at
  // the end of the text. They are kept apart so that the conflict clause can go between them. A
  // semicolon inside a quoted value would end the match too early.
  static const std::regex ignore(R"(INSERT OR IGNORE INTO ([^;]*?)(;|$))");
  // The four replacements run on the assembled text, so they reach trigger bodies as well; none
  // produces anything another one matches. The word boundaries spare longer names that contain the
  // word. INTEGER PRIMARY KEY becomes BIGINT PRIMARY KEY, which PostgreSQL does not fill in by
  // itself as SQLite does, so inserts have to supply the id.
  out = replace_all(out, integer, "BIGINT");
  out = replace_all(out, blob, "BYTEA");
  // WITHOUT ROWID is a storage choice of SQLite's with no counterpart in PostgreSQL. The table's
  // closing parenthesis is part of the match, which ties it to the end of a table definition, and
  // so it has to be written back.
  out = replace_all(out, rowid, ")");
  // For example, "INSERT OR IGNORE INTO upload_trash(stored_name) VALUES (OLD.stored_name);"
  // becomes "INSERT INTO upload_trash(stored_name) VALUES (OLD.stored_name) ON CONFLICT DO
  // NOTHING;".
  out = replace_all(out, ignore, "INSERT INTO $1 ON CONFLICT DO NOTHING$2");
  return out;
}

// The version a database holds after migrate() has succeeded.
int current_schema_version() { return k_count; }

// Call it with no transaction open on `c`, since it begins its own for each step. Steps committed
// before a failure stay, and the next call goes on from there. Calling it on a database that is up
// to date runs no step and returns Ok.
Status migrate(Conn& c) {
  const bool postgres = c.engine() == Engine::Postgres;
  // Servers starting together on one PostgreSQL take turns, each step's transaction beginning
  // once the lock is held, so that it sees what the one before committed.
  struct TurnLock {
    Conn& c;
    bool held = false;
    // `turn` is declared outside the try block, so on every way out the step's transaction has
    // ended before this runs, and the next server finds it either committed or rolled back. The
    // exception has to be caught here: one leaving a destructor would end the process.
    ~TurnLock() {
      if (held) {
        try {
          c.exec("SELECT pg_advisory_unlock(7240512)");
        } catch (const DbError&) {
          // The lock ends with the connection anyway.
        }
      }
    }
  } turn{c};
  try {
    if (postgres) {
      // Waits until no other session holds this number. The lock belongs to the session rather
      // than to a transaction, so it survives the commits in the loop and has to be released
      // explicitly, with the same number.
      c.exec("SELECT pg_advisory_lock(7240512)");
      // Set only once the lock call has returned, so that a failed call is not followed by an
      // unlock.
      turn.held = true;
    }
    // SQLite's version is read once and then counted along in the loop. The -1 is a placeholder:
    // on PostgreSQL each pass overwrites it before it is looked at.
    int have = postgres ? -1 : user_version(c);
    // One pass per missing step and a last one that finds nothing to do. From version 8, the first
    // pass runs k_steps[8], which is step 9, and records 9; the second runs k_steps[9] and records
    // 10; the third sees 10 and leaves.
    for (;;) {
      Transaction tx(c);
      // Read under the lock and inside the transaction, so a server that had to wait sees the
      // steps another one has just applied and does not run them again.
      if (postgres) have = postgres_version(c);
      // Tested before any step is picked: together with the equality test below, it keeps `have`
      // from indexing past the end of k_steps. Returning here rolls the transaction back, so the
      // refused database is left as it was.
      if (have > k_count) {
        return Error{std::string(postgres ? "the database" : "the data folder") + " holds schema version " +
                     std::to_string(have) + ", newer than this server knows (" + std::to_string(k_count) +
                     "); run a newer lumenwick-server or use another " +
                     (postgres ? "database" : "--data folder")};
      }
      // The sequence is made here and not in a numbered step because the steps are shared with
      // SQLite, which has no sequences. It is attempted on each start, and IF NOT EXISTS makes the
      // repeats harmless.
      if (have == k_count) {
        // Numbers for the servers sharing the database (ids carry them).
        if (postgres) c.exec("CREATE SEQUENCE IF NOT EXISTS node_numbers");
        // Without this commit the transaction would roll back and take a newly created sequence
        // with it.
        tx.commit();
        break;
      }
      if (postgres) {
        // `have` counts the steps already applied, so as an index from 0 it picks the next one. A
        // step may hold several statements, and exec() is handed all of them in one string. The
        // temporary string lives until the call returns.
        c.exec(postgres_schema(k_steps[have]).c_str());
        // No WHERE is needed, as the table holds a single row. Being in the step's own
        // transaction, the number cannot get ahead of the schema or fall behind it.
        c.prepare("UPDATE schema_version SET version = ?1").bind(1, have + 1).run();
      } else {
        c.exec(k_steps[have]);
        c.exec(("PRAGMA user_version=" + std::to_string(have + 1)).c_str());
      }
      tx.commit();
      // Counted only after the commit has succeeded. This carries SQLite to its next step; on
      // PostgreSQL the next pass reads the number afresh.
      ++have;
    }
  } catch (const DbError& e) {
    // By now the unfinished step has been rolled back. DbConflict derives from DbError and lands
    // here too: unlike Database's writes, a migration is not tried again within the same call.
    return Error{std::string("migration failed: ") + e.what()};
  }
  return Ok{};
}

}  // namespace lw::store
