/*
 * Keeps players' attributes, the keys of events applied to them and their mails in MongoDB,
 * without making the put methods wait for the server. Puts change maps and lists under mutex_, and
 * mails are also appended to a local journal. A worker thread swaps the waiting data out at each
 * interval, writes it through writer_ and puts back what failed. A second thread answers queued
 * loads through reader_, preferring data still in memory. open replays the journals before either
 * thread starts; close ends the reader, then gives the worker a last round that journals unwritten
 * attributes.
 */
#include "host/attribute_store.h"

#include <fcntl.h>
#include <mongoc/mongoc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "host/host_support.h"
#include "sshare/frame/utf8_text.h"
#include "sshare/frame/logger.h"

namespace host {

// Each field name is the key in both the MongoDB document and the journal. load and read_journal
// look values up by it, so renaming one leaves the values already stored unread. The bound of 15
// has to grow with the list.
const attribute_store::kept_kind attribute_store::kKeptKinds[15] = {
    {attr_gold, "gold"},
    {attr_diamond, "diamond"},
    {attr_ticket, "ticket"},
    {attr_vip, "vip"},
    {attr_vip_exp, "vip_exp"},
    {attr_chip, "chip"},
    {attr_turret_level, "turret_level"},
    {attr_player_level, "player_level"},
    {attr_goldingot, "goldingot"},
    {attr_tombola, "tombola"},
    {attr_redpacket, "redpacket"},
    {attr_jd_chip, "jd_chip"},
    {attr_dragonball, "dragonball"},
    {attr_create_time, "create_time"},
    {attr_recharge_total, "recharge_total"},
};

namespace {

// The caller owns the client and must destroy it; null when the address does not parse. A
// mongoc_client_t may not be used by two threads at once, which is why open makes one for reading
// and one for writing. The three time-outs bound how long an unreachable server holds up a call.
mongoc_client_t* make_client(const attribute_store::settings& settings) {
  mongoc_uri_t* uri = mongoc_uri_new(("mongodb://" + settings.address + "/").c_str());
  if (!uri) return nullptr;
  mongoc_uri_set_option_as_int32(uri, MONGOC_URI_CONNECTTIMEOUTMS, settings.timeout_ms);
  mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, settings.timeout_ms);
  mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, settings.timeout_ms);
  mongoc_client_t* client = mongoc_client_new_from_uri(uri);
  mongoc_uri_destroy(uri);
  if (client) mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  return client;
}

// Marks the closing document, which carries no _id; read_journal therefore looks for this key
// before it insists on a player id.
constexpr const char* kJournalCountKey = "journal_players";

// Writes bytes to path whole and flushed to the disk; false with the reason.
bool write_whole(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // write may take only part of the bytes or be interrupted by a signal, so the loop goes on from
  // done until the whole is out.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  // The text is built before close, which could change errno.
  if (!ok) *error = "cannot write " + path + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

// none is an ordinary start without a journal, read fills the outputs, and unreadable leaves them
// empty. The error text has a meaning with unreadable alone, since it is also filled in advance on
// the way to a good result.
enum class journal_state { none, read, unreadable };

// The players of the journal at path: one document each ({"_id": id, field: value...,
// "applied_events": [the keys of the events applied in them, as binary]}), closed by
// {"journal_players": count}.
journal_state read_journal(const std::string& path, std::map<int64_t, attribute_store::attributes>* players,
                           attribute_store::event_marks* marks, std::string* error) {
  players->clear();
  marks->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return journal_state::none;
    *error = std::string("cannot open it: ") + std::strerror(errno);
    return journal_state::unreadable;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The reader does not copy: its documents point into bytes, which has to outlive it.
  bson_reader_t* reader = bson_reader_new_from_data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::map<int64_t, attribute_store::attributes> found;
  attribute_store::event_marks found_marks;
  // A journal is whole when its count came last and matched, and the reader used up the bytes
  // exactly. Three players make three documents and {"journal_players": 3}; if the file is cut
  // after the second, counted stays false and none of the players is handed out.
  bool reached_end = false;
  bool counted = false;
  *error = "no count at its end";
  while (const bson_t* doc = bson_reader_read(reader, &reached_end)) {
    bson_iter_t it;
    if (!bson_validate(doc, BSON_VALIDATE_NONE, nullptr)) {
      *error = "a bad document";
      counted = false;
      break;
    }
    if (counted) {
      *error = "documents after its count";
      counted = false;
      break;
    }
    if (bson_iter_init_find(&it, doc, kJournalCountKey)) {
      if (!BSON_ITER_HOLDS_INT64(&it) || bson_iter_int64(&it) != static_cast<int64_t>(found.size())) {
        *error = "its count does not match its players";
        break;
      }
      counted = true;
      continue;
    }
    if (!bson_iter_init_find(&it, doc, "_id") || !BSON_ITER_HOLDS_INT64(&it)) {
      *error = "a document without a player id";
      break;
    }
    const int64_t player_id = bson_iter_int64(&it);
    attribute_store::attributes& values = found[player_id];
    for (const attribute_store::kept_kind& kept : attribute_store::kKeptKinds) {
      if (bson_iter_init_find(&it, doc, kept.field) && BSON_ITER_HOLDS_INT64(&it))
        values[kept.kind] = bson_iter_int64(&it);
    }
    bson_iter_t key;
    if (bson_iter_init_find(&it, doc, kAppliedField) && BSON_ITER_HOLDS_ARRAY(&it) && bson_iter_recurse(&it, &key)) {
      while (bson_iter_next(&key)) {
        if (!BSON_ITER_HOLDS_BINARY(&key)) continue;
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        bson_iter_binary(&key, nullptr, &length, &bytes);
        found_marks[player_id].emplace_back(reinterpret_cast<const char*>(bytes), length);
      }
    }
  }
  const bool whole = counted && reached_end;
  if (counted && !reached_end) *error = "a cut or bad document";
  bson_reader_destroy(reader);
  if (!whole) return journal_state::unreadable;
  *players = std::move(found);
  *marks = std::move(found_marks);
  return journal_state::read;
}

std::string aside_name(const std::string& path) { return path + ".unreadable." + std::to_string(std::time(nullptr)); }

}  // namespace

attribute_store::attribute_store(CLOG& log) : log_(log) {}

namespace {

// True when the server answers a ping through `client` (which connects for it if need be).
bool answers_ping(mongoc_client_t* client, const std::string& database, std::string* error) {
  bson_t* ping = BCON_NEW("ping", BCON_INT32(1));
  bson_error_t failure;
  const bool answered = mongoc_client_command_simple(client, database.c_str(), ping, nullptr, nullptr, &failure);
  if (!answered) *error = failure.message;
  bson_destroy(ping);
  return answered;
}

}  // namespace

// Works with a client made and destroyed here, so it touches neither the store's own clients nor
// settings_ and does not depend on open.
bool attribute_store::reachable(const settings& settings, std::string* error) {
  mongoc_init();
  mongoc_client_t* client = make_client(settings);
  if (!client) {
    *error = "the address does not make a MongoDB client";
    return false;
  }
  const bool answered = answers_ping(client, settings.database, error);
  mongoc_client_destroy(client);
  return answered;
}

// Queues a read whose answer comes through done, called on the reader thread without mutex_ held.
// This thread does not call done for a request it takes up after the deadline, nor for one that
// stop_reader clears from the queue.
void attribute_store::load_later(int64_t player_id, std::chrono::steady_clock::time_point deadline, loaded_fn done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loads_.push_back({player_id, deadline, std::move(done)});
  }
  load_wake_.notify_one();
}

void attribute_store::read_loads() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    load_wake_.wait(lock, [this] { return reader_stopping_ || !loads_.empty(); });
    if (reader_stopping_) return;
    load_request request = std::move(loads_.front());
    loads_.pop_front();
    // Answered at its deadline already: a read now would only delay the next ones.
    if (std::chrono::steady_clock::now() >= request.deadline) continue;
    // load and load_undelivered lock mutex_ themselves and it is not recursive, so keeping it here
    // would deadlock. Released, it also lets puts go on during a slow read.
    lock.unlock();
    attributes values;
    bool found = false;
    const bool read = load(request.player_id, &values, &found);
    std::vector<kept_mail> mails;
    // The attributes alone decide the outcome: when just the mails cannot be read, the answer is
    // still a success, with an empty list.
    if (read && !load_undelivered(request.player_id, &mails)) mails.clear();
    request.done(read, std::move(values), found, std::move(mails));
    lock.lock();
  }
}

// Does nothing when the thread never started or was joined before, so close may run twice, as it
// does when called ahead of the destructor. A load under way is finished; those still queued are
// dropped.
void attribute_store::stop_reader() {
  if (!reader_thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_stopping_ = true;
    loads_.clear();
  }
  load_wake_.notify_one();
  reader_thread_.join();
}

// Joins the unwritten players to the journal already there and replaces the file as a whole. New
// values take the place of a player's old ones, while event keys are appended: a journal of
// players 7 and 8 joined with 8 and 9 keeps 7 as it was, takes 8 and 9 from the call and holds
// both sets of keys for 8. work calls this with mutex_ held.
bool attribute_store::keep_in_journal(const std::map<int64_t, attributes>& players, const event_marks& marks,
                                      std::string* error) {
  const std::string& path = settings_.journal;
  std::map<int64_t, attributes> all;
  event_marks all_marks;
  std::string why;
  if (read_journal(path, &all, &all_marks, &why) == journal_state::unreadable) {
    const std::string aside = aside_name(path);
    // If the old file cannot be moved out of the way the call gives up, because the rename at the
    // end would overwrite it.
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
      *error = path + " is unreadable (" + why + ") and cannot be moved aside";
      return false;
    }
    log_.errorFmt("game_host: the journal %s is unreadable (%s), kept as %s", path.c_str(), why.c_str(), aside.c_str());
    all.clear();
    all_marks.clear();
  }
  for (const auto& entry : players) all[entry.first] = entry.second;
  for (const auto& [player_id, keys] : marks) {
    std::vector<std::string>& kept = all_marks[player_id];
    kept.insert(kept.end(), keys.begin(), keys.end());
  }
  std::string bytes;
  auto append = [&](const bson_t* doc) { bytes.append(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len); };
  // Walks the players and not the marks, so keys are written just for a player that also has
  // values. put_applied adds the two together, which keeps them paired.
  for (const auto& entry : all) {
    bson_t doc = BSON_INITIALIZER;
    BSON_APPEND_INT64(&doc, "_id", entry.first);
    for (const kept_kind& kept : kKeptKinds) {
      auto value = entry.second.find(kept.kind);
      BSON_APPEND_INT64(&doc, kept.field, value == entry.second.end() ? 0 : value->second);
    }
    if (auto keys = all_marks.find(entry.first); keys != all_marks.end()) {
      bson_t array;
      BSON_APPEND_ARRAY_BEGIN(&doc, kAppliedField, &array);
      for (std::size_t i = 0; i < keys->second.size(); ++i) {
        const std::string& key = keys->second[i];
        bson_append_binary(&array, std::to_string(i).c_str(), -1, BSON_SUBTYPE_BINARY,
                           reinterpret_cast<const uint8_t*>(key.data()), static_cast<uint32_t>(key.size()));
      }
      bson_append_array_end(&doc, &array);
    }
    // The bytes are copied out before bson_destroy, which frees the buffer they lie in.
    append(&doc);
    bson_destroy(&doc);
  }
  bson_t count = BSON_INITIALIZER;
  BSON_APPEND_INT64(&count, kJournalCountKey, static_cast<int64_t>(all.size()));
  append(&count);
  bson_destroy(&count);
  // The new content is complete and flushed under another name before rename swaps it in, so a
  // crash on the way leaves the former journal as it was.
  const std::string fresh = path + ".new";
  if (!write_whole(fresh, bytes, error)) {
    std::remove(fresh.c_str());
    return false;
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + fresh + " to " + path + ": " + std::strerror(errno);
    std::remove(fresh.c_str());
    return false;
  }
  return true;
}

// The result decides whether open goes on. No path, no file and an unreadable file all give true,
// the last with an error logged. False means a readable journal is not yet applied or could not be
// removed.
bool attribute_store::replay_journal() {
  const std::string& path = settings_.journal;
  if (path.empty()) return true;
  std::map<int64_t, attributes> players;
  event_marks marks;
  std::string error;
  const journal_state state = read_journal(path, &players, &marks, &error);
  if (state == journal_state::none) return true;
  if (state == journal_state::unreadable) {
    const std::string aside = aside_name(path);
    const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
    log_.errorFmt("game_host: the journal %s is unreadable (%s), not applied; kept as %s", path.c_str(), error.c_str(),
                  moved ? aside.c_str() : path.c_str());
    return true;
  }
  // The driver treats executing an empty bulk operation as an error, so a journal holding just a
  // count of 0 skips the write and goes straight to its removal.
  if (!players.empty() && !write(players, marks, &error)) {
    log_.errorFmt("game_host: cannot write the journal %s of %zu players to MongoDB, kept: %s", path.c_str(),
                  players.size(), error.c_str());
    return false;
  }
  // A journal left behind would be applied again at the next start, over values newer than its
  // own, so failing to remove it stops the opening.
  if (std::remove(path.c_str()) != 0) {
    log_.errorFmt("game_host: the journal %s is written but cannot be removed: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  log_.infoFmt("game_host: the journal %s of %zu players written", path.c_str(), players.size());
  return true;
}

// close joins both threads first, because they use the clients until they end.
attribute_store::~attribute_store() {
  close();
  if (reader_) mongoc_client_destroy(reader_);
  if (writer_) mongoc_client_destroy(writer_);
}

bool attribute_store::open(const settings& settings) {
  settings_ = settings;
  mongoc_init();
  reader_ = make_client(settings_);
  writer_ = make_client(settings_);
  if (!reader_ || !writer_) {
    log_.errorFmt("game_host: no MongoDB client for gamedb_url=%s", settings_.address.c_str());
    return false;
  }
  // The replays use writer_ on the calling thread, so they must end before the worker starts and
  // takes that client over. The reader starts later too: a load answered before the replay would
  // return values older than the journal's.
  if (!replay_journal()) return false;
  if (!replay_mail_journal()) return false;
  index_mails();
  // A sink has to be set before open for its index to be made here.
  if (event_sink_) index_events();
  // The reader connects before the host listens, so that a first login's read does not
  // wait for the connection too.
  if (std::string why; !answers_ping(reader_, settings_.database, &why))
    log_.warnFmt("game_host: the attribute reader cannot reach gamedb_url=%s yet: %s", settings_.address.c_str(),
                 why.c_str());
  worker_ = std::thread([this] { work(); });
  reader_thread_ = std::thread([this] { read_loads(); });
  return true;
}

// True with found false means that the player has no document, while false means that there is no
// client or the read failed. Values still in memory are returned without asking the server, since
// the stored document is older than they are.
bool attribute_store::load(int64_t player_id, attributes* values, bool* found) {
  *found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // waiting_ comes first: a player can be in both maps while a write runs, and the values in
    // waiting_ were put later.
    for (const auto* source : {&waiting_, &writing_}) {
      auto it = source->find(player_id);
      if (it == source->end()) continue;
      *values = it->second;
      *found = true;
      return true;
    }
  }
  if (!reader_) return false;
  mongoc_collection_t* collection =
      mongoc_client_get_collection(reader_, settings_.database.c_str(), kAttributeCollection);
  bson_t* filter = BCON_NEW("_id", BCON_INT64(player_id));
  bson_t* opts = BCON_NEW("limit", BCON_INT64(1));
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection, filter, opts, nullptr);
  const bson_t* doc = nullptr;
  if (mongoc_cursor_next(cursor, &doc)) {
    *found = true;
    values->clear();
    for (const kept_kind& kept : kKeptKinds) {
      bson_iter_t it;
      if (bson_iter_init_find(&it, doc, kept.field) && BSON_ITER_HOLDS_NUMBER(&it))
        (*values)[kept.kind] = bson_iter_as_int64(&it);
    }
  }
  bson_error_t error;
  // The cursor yields nothing both for a missing player and for a server that cannot be reached.
  // This check tells them apart; without it an outage would look like a new player.
  const bool failed = mongoc_cursor_error(cursor, &error);
  if (failed)
    log_.errorFmt("game_host: cannot read player %lld's attributes: %s", static_cast<long long>(player_id),
                  error.message);
  mongoc_cursor_destroy(cursor);
  bson_destroy(opts);
  bson_destroy(filter);
  mongoc_collection_destroy(collection);
  return !failed;
}

// Replaces the player's whole waiting map, so several puts within one interval cost a single
// write, of the last values. The worker is not woken; they go out when its interval ends.
void attribute_store::put(int64_t player_id, attributes values) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_[player_id] = std::move(values);
  }
}

// Values and key go in under one lock, so the worker swaps them out together and one update stores
// both. A later put replaces the values but leaves the key waiting.
void attribute_store::put_applied(int64_t player_id, attributes values, const std::string& event_key) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_[player_id] = std::move(values);
  marks_waiting_[player_id].push_back(event_key);
}

// The reader ends first, then the worker is woken for its last round. The flag is set under mutex_
// and is the predicate of the worker's wait, so a stop asked for during a write is noticed at the
// next wait even though the notification found nobody waiting.
void attribute_store::close() {
  stop_reader();
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

// Holds mutex_ except while waiting and during the server calls in write, write_mails and
// write_delivered. The failing flags carry the last outcome from round to round, so a repeated
// failure is logged once, as is the recovery.
void attribute_store::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool failing = false;
  bool mails_failing = false;
  bool marks_failing = false;
  for (;;) {
    wake_.wait_for(lock, std::chrono::milliseconds(settings_.write_interval_ms), [this] { return stopping_; });
    // Read once a round: if close is called while this round is writing, last stays false and a
    // further round does the work of the exit.
    const bool last = stopping_;
    // At the exit, a server the last write failed to reach costs no more time-outs: what
    // waits goes to the journal.
    if (!waiting_.empty() && !(last && failing)) {
      // The swap empties waiting_ for new puts, while load still finds the batch in writing_. The
      // marks have to move in the same step, or a key could be stored apart from the values it
      // belongs to.
      writing_.swap(waiting_);
      marks_writing_.swap(marks_waiting_);
      lock.unlock();
      std::string error;
      const bool written = write(writing_, marks_writing_, &error);
      lock.lock();
      if (!written) {
        // Newer values handed in meanwhile win over the failed ones; the marks go with them.
        for (auto& entry : writing_) waiting_.emplace(entry.first, std::move(entry.second));
        // emplace above does not overwrite, so a failed gold of 100 gives way to a waiting 120.
        // Keys are joined instead, because each stands for an event of its own.
        for (auto& [player_id, keys] : marks_writing_) {
          std::vector<std::string>& kept = marks_waiting_[player_id];
          kept.insert(kept.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
        }
        if (!failing)
          log_.errorFmt("game_host: cannot write the attributes of %zu players, kept for the next write: %s",
                        writing_.size(), error.c_str());
      } else {
        if (failing) log_.infoFmt("game_host: players' attributes written again");
        // A key gets here once the server has accepted the values it belongs to, and not before.
        for (auto& [player_id, keys] : marks_writing_)
          for (std::string& key : keys) marks_written_.emplace_back(player_id, std::move(key));
      }
      failing = !written;
      writing_.clear();
      marks_writing_.clear();
    }
    // Mails go before marks: marking updates existing documents and inserts none, so a mark sent
    // ahead of its mail would match nothing.
    write_mails(lock, &mails_failing);
    write_delivered(lock, &marks_failing);
    // Every mail and mark the journal holds is kept: it starts again empty.
    if (!mails_failing && !marks_failing && mails_.empty() && delivered_.empty() && !mail_journal().empty())
      std::remove(mail_journal().c_str());
    if (!last && !failing) handle_events(lock);
    if (last) {
      if (!delivered_.empty())
        log_.errorFmt("game_host: %zu mails' deliveries not marked at the exit%s", delivered_.size(),
                      mail_journal().empty() ? "" : ", kept in the mail journal for the next start");
      if (!mails_.empty()) {
        if (mail_journal().empty()) {
          log_.errorFmt("game_host: %zu mails not kept at the exit", mails_.size());
        } else {
          log_.errorFmt("game_host: %zu mails not kept at the exit, kept in the journal %s for the next start",
                        mails_.size(), mail_journal().c_str());
        }
      }
      // Values left here failed to be written, were skipped because the round before had failed,
      // or were put during this one. Mails need no such step, as put_mail and mark_delivered
      // append to their journal at once.
      if (waiting_.empty()) return;
      log_.errorFmt("game_host: the attributes of %zu players not written at the exit", waiting_.size());
      std::string error;
      if (settings_.journal.empty()) return;
      if (keep_in_journal(waiting_, marks_waiting_, &error)) {
        log_.errorFmt("game_host: the attributes of %zu players kept in the journal %s for the next start",
                      waiting_.size(), settings_.journal.c_str());
      } else {
        log_.errorFmt("game_host: the attributes of %zu players lost: %s", waiting_.size(), error.c_str());
      }
      return;
    }
  }
}

// Upserts the batch as one ordered bulk, for the worker and for replay_journal. The server stops
// at the first failure, so some players may be stored although this returns false. Sending the
// batch again does no harm, because $set and $addToSet leave the same document when repeated.
bool attribute_store::write(const std::map<int64_t, attributes>& batch, const event_marks& marks,
                            std::string* error) {
  mongoc_collection_t* collection =
      mongoc_client_get_collection(writer_, settings_.database.c_str(), kAttributeCollection);
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(collection, nullptr);
  bson_t* upsert = BCON_NEW("upsert", BCON_BOOL(true));
  bson_error_t failure;
  bool ok = true;
  for (const auto& entry : batch) {
    bson_t* selector = BCON_NEW("_id", BCON_INT64(entry.first));
    bson_t update = BSON_INITIALIZER;
    bson_t fields;
    BSON_APPEND_DOCUMENT_BEGIN(&update, "$set", &fields);
    for (const kept_kind& kept : kKeptKinds) {
      auto value = entry.second.find(kept.kind);
      // A kind missing from the map is stored as 0, so callers must hand in complete attributes: a
      // map with gold alone would reset the other fourteen fields.
      BSON_APPEND_INT64(&fields, kept.field, value == entry.second.end() ? 0 : value->second);
    }
    bson_append_document_end(&update, &fields);
    if (auto keys = marks.find(entry.first); keys != marks.end() && !keys->second.empty()) {
      bson_t added, each;
      BSON_APPEND_DOCUMENT_BEGIN(&update, "$addToSet", &added);
      BSON_APPEND_DOCUMENT_BEGIN(&added, kAppliedField, &each);
      bson_t values;
      BSON_APPEND_ARRAY_BEGIN(&each, "$each", &values);
      uint32_t index = 0;
      // index moves on only when append_event_key returns true, so a key it turns down leaves no
      // gap in the array's numbering.
      for (const std::string& key : keys->second)
        if (append_event_key(&values, std::to_string(index).c_str(), key)) ++index;
      bson_append_array_end(&each, &values);
      bson_append_document_end(&added, &each);
      bson_append_document_end(&update, &added);
    }
    // After a first refusal nothing more is added and the bulk is not executed, but the loop goes
    // on to free each player's documents.
    if (ok) ok = mongoc_bulk_operation_update_one_with_opts(bulk, selector, &update, upsert, &failure);
    bson_destroy(&update);
    bson_destroy(selector);
  }
  if (ok) {
    bson_t reply;
    ok = mongoc_bulk_operation_execute(bulk, &reply, &failure) != 0;
    bson_destroy(&reply);
  }
  if (!ok) *error = failure.message;
  bson_destroy(upsert);
  mongoc_bulk_operation_destroy(bulk);
  mongoc_collection_destroy(collection);
  return ok;
}

}  // namespace host

namespace host {

namespace {

constexpr const char* kSentAtField = "sent_at";
// Settles the order of mails whose sent_at is the same millisecond.
constexpr const char* kSentOrderField = "sent_order";
constexpr const char* kDeliveredField = "delivered";
// A record of the mail journal that marks the mail of its key delivered.
constexpr const char* kDeliveredMark = "delivered_mark";

// The driver is handed UTF-8 only: an ill-formed sequence becomes U+FFFD.
void append_text(bson_t* doc, const char* key, const std::string& text) {
  // Going through c_str() ends the text at its first zero byte: "ab", a zero and "cd" are stored
  // as "ab".
  const std::string valid = utf8_text::valid_utf8(std::string_view(text.c_str()));
  bson_append_utf8(doc, key, -1, valid.data(), static_cast<int>(valid.size()));
}

}  // namespace

// Entered and left with the lock held; it is released for the server call, during which put_mail
// may add to the emptied mails_.
void attribute_store::write_mails(std::unique_lock<std::mutex>& lock, bool* failing) {
  if (mails_.empty()) return;
  // Seen by load_undelivered until the write has ended.
  mails_writing_.swap(mails_);
  lock.unlock();
  std::string error;
  const bool written = insert_mails(mails_writing_, &error);
  lock.lock();
  if (!written) {
    if (!*failing)
      log_.errorFmt("game_host: cannot keep %zu mails in %s, kept for the next write: %s", mails_writing_.size(),
                    kMailCollection, error.c_str());
    // Put back in front of the mails queued meanwhile, so that the older ones are still written
    // first.
    mails_.insert(mails_.begin(), std::make_move_iterator(mails_writing_.begin()),
                  std::make_move_iterator(mails_writing_.end()));
  } else if (*failing) {
    log_.infoFmt("game_host: mails kept again");
  }
  mails_writing_.clear();
  *failing = !written;
}

// Sends marks for mails already stored and settles the others in the queue. With delivered_
// holding a, b and b again, and mail b back in mails_ after a failed write, the set drops the
// double, b is flagged in the queue and a alone goes to the server.
void attribute_store::write_delivered(std::unique_lock<std::mutex>& lock, bool* failing) {
  if (delivered_.empty()) return;
  // A mark of a mail not yet written (or whose write failed) goes into its upsert.
  std::set<std::string> marks(delivered_.begin(), delivered_.end());
  delivered_.clear();
  for (kept_mail& mail : mails_) {
    if (marks.count(mail.id)) {
      mail.delivered = true;
      marks.erase(mail.id);
    }
  }
  if (marks.empty()) return;
  // Held in a member, so that load_undelivered can leave these mails out while the lock is
  // released.
  delivered_writing_.assign(marks.begin(), marks.end());
  lock.unlock();
  mongoc_collection_t* collection = mongoc_client_get_collection(writer_, settings_.database.c_str(), kMailCollection);
  bson_t selector = BSON_INITIALIZER;
  bson_t id, in;
  BSON_APPEND_DOCUMENT_BEGIN(&selector, "_id", &id);
  BSON_APPEND_ARRAY_BEGIN(&id, "$in", &in);
  for (std::size_t i = 0; i < delivered_writing_.size(); ++i)
    BSON_APPEND_UTF8(&in, std::to_string(i).c_str(), delivered_writing_[i].c_str());
  bson_append_array_end(&id, &in);
  bson_append_document_end(&selector, &id);
  bson_t* update = BCON_NEW("$set", "{", kDeliveredField, BCON_BOOL(true), "}");
  bson_error_t failure;
  const bool written = mongoc_collection_update_many(collection, &selector, update, nullptr, nullptr, &failure);
  bson_destroy(update);
  bson_destroy(&selector);
  mongoc_collection_destroy(collection);
  lock.lock();
  if (!written) {
    if (!*failing)
      log_.errorFmt("game_host: cannot mark %zu mails delivered in %s, kept for the next write: %s",
                    delivered_writing_.size(), kMailCollection, failure.message);
    delivered_.insert(delivered_.end(), delivered_writing_.begin(), delivered_writing_.end());
  } else if (*failing) {
    log_.infoFmt("game_host: mails marked delivered again");
  }
  delivered_writing_.clear();
  *failing = !written;
}

namespace {

// The document's fields of a mail (without its key).
bson_t* mail_fields(const kept_mail& mail) {
  // The caller destroys the result. The id stays out because the upsert names it in its selector,
  // and put_mail places it in front for the journal.
  bson_t* doc = bson_new();
  append_text(doc, "title", mail.title);
  append_text(doc, "sender", mail.sender);
  append_text(doc, "content", mail.content);
  BSON_APPEND_INT64(doc, "player_id", mail.player_id);
  bson_t items;
  BSON_APPEND_ARRAY_BEGIN(doc, "items", &items);
  for (std::size_t i = 0; i < mail.items.size(); ++i) {
    const std::string index = std::to_string(i);
    bson_t item;
    BSON_APPEND_DOCUMENT_BEGIN(&items, index.c_str(), &item);
    BSON_APPEND_INT32(&item, "item_id", mail.items[i].item_id);
    BSON_APPEND_INT32(&item, "count", mail.items[i].count);
    bson_append_document_end(&items, &item);
  }
  bson_append_array_end(doc, &items);
  BSON_APPEND_INT32(doc, "kind", mail.kind);
  append_text(doc, "key", mail.key);
  BSON_APPEND_DATE_TIME(doc, kSentAtField, mail.sent_ms);
  BSON_APPEND_INT64(doc, kSentOrderField, mail.sent_order);
  BSON_APPEND_BOOL(doc, kDeliveredField, mail.delivered);
  return doc;
}

// Whether the mail's fields say it was delivered.
bool delivered_in(const bson_t* fields) {
  bson_iter_t it;
  // A missing field, or one that is not a boolean, reads as not delivered.
  return bson_iter_init_find(&it, fields, kDeliveredField) && BSON_ITER_HOLDS_BOOL(&it) && bson_iter_bool(&it);
}

// Adds the upsert of a mail's document: its fields are set only where the key is new, so
// a mail written again keeps the document (and the time) of its first writing; a delivered
// one marks the document delivered in any case.
bool add_mail_upsert(mongoc_bulk_operation_t* bulk, const char* id, const bson_t* fields, bson_error_t* failure) {
  bson_t* selector = BCON_NEW("_id", BCON_UTF8(id));
  bson_t update = BSON_INITIALIZER;
  // MongoDB rejects an update that names the same field under both $setOnInsert and $set, so the
  // delivered field is taken out of the insert part. An undelivered mail gets no $set at all and
  // so cannot turn a stored true back into false.
  if (delivered_in(fields)) {
    bson_t inserted = BSON_INITIALIZER;
    bson_copy_to_excluding_noinit(fields, &inserted, kDeliveredField, nullptr);
    BSON_APPEND_DOCUMENT(&update, "$setOnInsert", &inserted);
    bson_destroy(&inserted);
    bson_t set;
    BSON_APPEND_DOCUMENT_BEGIN(&update, "$set", &set);
    BSON_APPEND_BOOL(&set, kDeliveredField, true);
    bson_append_document_end(&update, &set);
  } else {
    BSON_APPEND_DOCUMENT(&update, "$setOnInsert", fields);
  }
  bson_t* upsert = BCON_NEW("upsert", BCON_BOOL(true));
  const bool ok = mongoc_bulk_operation_update_one_with_opts(bulk, selector, &update, upsert, failure);
  bson_destroy(upsert);
  bson_destroy(&update);
  bson_destroy(selector);
  return ok;
}

// The starting value is a parameter so that mail_id can hash the same bytes twice into two
// different halves. The product wraps modulo 2^64, as unsigned arithmetic defines.
uint64_t fnv1a(const std::string& bytes, uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

// Derives the id from content alone, so that writing or replaying a mail again finds the same
// document. sent_ms, sent_order and delivered stay out of it: two mails alike in all the fields
// below become one, and it is up to their key to tell them apart.
std::string attribute_store::mail_id(const kept_mail& mail) {
  // Each field with its length in front, so that no two mails read as the same bytes.
  std::string bytes;
  // The fields "ab" and "c" become "2:ab1:c", while "a" and "bc" become "1:a2:bc"; without the
  // lengths both would read "abc".
  auto add = [&bytes](const std::string& field) { bytes += std::to_string(field.size()) + ':' + field; };
  add(std::to_string(mail.player_id));
  add(std::to_string(mail.kind));
  add(mail.key);
  add(mail.title);
  add(mail.sender);
  add(mail.content);
  for (const kept_mail::item& item : mail.items) add(std::to_string(item.item_id) + 'x' + std::to_string(item.count));
  // Twice 16 hex digits and the closing zero take 33 bytes.
  char id[40];
  std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(fnv1a(bytes, 0xcbf29ce484222325ULL)),
                static_cast<unsigned long long>(fnv1a(bytes, 0x84222325cbf29ce4ULL)));
  return id;
}

// An empty journal setting switches both journals off; "host.journal" gives "host.journal.mails".
std::string attribute_store::mail_journal() const {
  return settings_.journal.empty() ? std::string() : settings_.journal + ".mails";
}

namespace {

// Appends the document to the file at path; false with the reason.
bool append_record(const std::string& path, const bson_t* doc, std::string* error) {
  // Opened anew for each record, because the worker removes the file once everything in it is
  // stored; O_CREAT then starts a fresh one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  bool kept = fd >= 0;
  int failure = errno;
  if (kept) {
    // The record goes out in a single write, and a short one counts as a failure. errno is saved
    // first because close may change it.
    kept = ::write(fd, bson_get_data(doc), doc->len) == static_cast<ssize_t>(doc->len);
    failure = errno;
    ::close(fd);
  }
  if (!kept) *error = std::strerror(failure);
  return kept;
}

}  // namespace

// The append and the push happen under one hold of mutex_. Otherwise the worker could find mails_
// empty between the two and remove the journal with this mail in it. When the append fails the
// mail is queued all the same.
void attribute_store::put_mail(kept_mail mail) {
  mail.id = mail_id(mail);
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string path = mail_journal();
  if (!path.empty()) {
    // Appended before the call returns: a process killed a moment later loses nothing.
    bson_t* doc = mail_fields(mail);
    bson_t journaled = BSON_INITIALIZER;
    BSON_APPEND_UTF8(&journaled, "_id", mail.id.c_str());
    bson_concat(&journaled, doc);
    if (std::string error; !append_record(path, &journaled, &error))
      log_.errorFmt("game_host: mail %s to player %lld not kept in the journal %s: %s", mail.id.c_str(),
                    static_cast<long long>(mail.player_id), path.c_str(), error.c_str());
    bson_destroy(&journaled);
    bson_destroy(doc);
  }
  mails_.push_back(std::move(mail));
}

// Journals each mark as {"_id": id, "delivered_mark": true} before queuing it for write_delivered.
// It shares put_mail's lock, so a mark made after put_mail has returned follows its mail in the
// file, which is the order the replay needs.
void attribute_store::mark_delivered(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string path = mail_journal();
  for (const std::string& id : ids) {
    if (!path.empty()) {
      bson_t mark = BSON_INITIALIZER;
      BSON_APPEND_UTF8(&mark, "_id", id.c_str());
      BSON_APPEND_BOOL(&mark, kDeliveredMark, true);
      if (std::string error; !append_record(path, &mark, &error))
        log_.errorFmt("game_host: the delivery of mail %s not kept in the journal %s: %s", id.c_str(), path.c_str(),
                      error.c_str());
      bson_destroy(&mark);
    }
    delivered_.push_back(id);
  }
}

namespace {

// A mail as its document holds it; false when it does not read.
bool read_mail(const bson_t* doc, kept_mail* mail) {
  bson_iter_t it;
  auto text = [&](const char* key, std::string* out) {
    if (bson_iter_init_find(&it, doc, key) && BSON_ITER_HOLDS_UTF8(&it)) *out = bson_iter_utf8(&it, nullptr);
  };
  // The id is the one field a mail cannot do without. Another field that is absent or of the wrong
  // type leaves the member as the caller passed it in.
  if (!bson_iter_init_find(&it, doc, "_id") || !BSON_ITER_HOLDS_UTF8(&it)) return false;
  mail->id = bson_iter_utf8(&it, nullptr);
  text("title", &mail->title);
  text("sender", &mail->sender);
  text("content", &mail->content);
  text("key", &mail->key);
  if (bson_iter_init_find(&it, doc, "player_id") && BSON_ITER_HOLDS_NUMBER(&it))
    mail->player_id = bson_iter_as_int64(&it);
  if (bson_iter_init_find(&it, doc, "kind") && BSON_ITER_HOLDS_NUMBER(&it))
    mail->kind = static_cast<int32_t>(bson_iter_as_int64(&it));
  if (bson_iter_init_find(&it, doc, kSentAtField) && BSON_ITER_HOLDS_DATE_TIME(&it))
    mail->sent_ms = bson_iter_date_time(&it);
  if (bson_iter_init_find(&it, doc, kSentOrderField) && BSON_ITER_HOLDS_NUMBER(&it))
    mail->sent_order = bson_iter_as_int64(&it);
  bson_iter_t items;
  if (bson_iter_init_find(&it, doc, "items") && BSON_ITER_HOLDS_ARRAY(&it) && bson_iter_recurse(&it, &items)) {
    while (bson_iter_next(&items)) {
      bson_iter_t field;
      kept_mail::item item;
      if (bson_iter_recurse(&items, &field) && bson_iter_find(&field, "item_id") && BSON_ITER_HOLDS_NUMBER(&field))
        item.item_id = static_cast<int32_t>(bson_iter_as_int64(&field));
      // An iterator only moves forward, so each lookup starts again from the element; the order of
      // the two fields then does not matter.
      if (bson_iter_recurse(&items, &field) && bson_iter_find(&field, "count") && BSON_ITER_HOLDS_NUMBER(&field))
        item.count = static_cast<int32_t>(bson_iter_as_int64(&field));
      mail->items.push_back(item);
    }
  }
  return true;
}

}  // namespace

// Joins the mails in memory with the stored ones, keyed by id, so that one found in both appears
// once, as its copy in memory. When the server cannot be read the result is false with an empty
// list, even if mails are waiting in memory.
bool attribute_store::load_undelivered(int64_t player_id, std::vector<kept_mail>* mails) {
  mails->clear();
  // What waits is taken before the stored ones are read: a mail written meanwhile is read
  // then, one written before is stored already.
  std::map<std::string, kept_mail> found;
  std::set<std::string> delivered;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The server may still report these mails as undelivered, because their marks are queued or on
    // the way; the set filters them out at the end.
    delivered.insert(delivered_.begin(), delivered_.end());
    delivered.insert(delivered_writing_.begin(), delivered_writing_.end());
    for (const auto* source : {&mails_writing_, &mails_}) {
      for (const kept_mail& mail : *source) {
        if (mail.player_id != player_id) continue;
        if (mail.delivered) delivered.insert(mail.id);
        else found.emplace(mail.id, mail);
      }
    }
  }
  if (!reader_) return false;
  mongoc_collection_t* collection = mongoc_client_get_collection(reader_, settings_.database.c_str(), kMailCollection);
  // Equality with false does not match a document that lacks the field, so the query relies on
  // mail_fields writing it for undelivered mails too.
  bson_t* filter = BCON_NEW("player_id", BCON_INT64(player_id), kDeliveredField, BCON_BOOL(false));
  bson_t* opts = BCON_NEW("sort", "{", kSentAtField, BCON_INT32(1), kSentOrderField, BCON_INT32(1), "}");
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection, filter, opts, nullptr);
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor, &doc)) {
    kept_mail mail;
    if (read_mail(doc, &mail)) found.emplace(mail.id, std::move(mail));
  }
  bson_error_t error;
  const bool failed = mongoc_cursor_error(cursor, &error);
  if (failed)
    log_.errorFmt("game_host: cannot read player %lld's undelivered mails: %s", static_cast<long long>(player_id),
                  error.message);
  mongoc_cursor_destroy(cursor);
  bson_destroy(opts);
  bson_destroy(filter);
  mongoc_collection_destroy(collection);
  if (failed) return false;
  for (auto& [id, mail] : found)
    if (!delivered.count(id)) mails->push_back(std::move(mail));
  // found is ordered by id, which is a hash, so the order of sending has to be restored. As pairs
  // of sent_ms and sent_order, (1000, 2), (1000, 1), (900, 5) become (900, 5), (1000, 1), (1000,
  // 2).
  std::stable_sort(mails->begin(), mails->end(), [](const kept_mail& a, const kept_mail& b) {
    return a.sent_ms != b.sent_ms ? a.sent_ms < b.sent_ms : a.sent_order < b.sent_order;
  });
  return true;
}

// Indexes the two fields that load_undelivered filters by. Creating an index that exists with the
// same definition succeeds, so this can run at each start. A failure is just logged, since the
// query finds the same mails without the index, only more slowly.
void attribute_store::index_mails() {
  mongoc_database_t* database = mongoc_client_get_database(writer_, settings_.database.c_str());
  bson_t* command = BCON_NEW("createIndexes", BCON_UTF8(kMailCollection), "indexes", "[", "{", "key", "{",
                             "player_id", BCON_INT32(1), kDeliveredField, BCON_INT32(1), "}", "name",
                             BCON_UTF8("_player_delivered_"), "}", "]");
  bson_error_t failure;
  if (!mongoc_database_write_command_with_opts(database, command, nullptr, nullptr, &failure))
    log_.errorFmt("game_host: no index of the undelivered mails in %s: %s", kMailCollection, failure.message);
  bson_destroy(command);
  mongoc_database_destroy(database);
}

// Turns the records into one ordered bulk in file order, so that a mark is applied after the
// insert of its mail. False leaves the file in place and makes open fail. There is no closing
// count as in the attribute journal, because this file grows record by record.
bool attribute_store::replay_mail_journal() {
  const std::string path = mail_journal();
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // A mail cut by a kill in the middle of its append ends the file: the whole ones are kept.
  bson_reader_t* reader = bson_reader_new_from_data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  mongoc_collection_t* collection = mongoc_client_get_collection(writer_, settings_.database.c_str(), kMailCollection);
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(collection, nullptr);
  bson_error_t failure{};
  bool ok = true;
  std::size_t mails = 0;
  bool reached_end = false;
  while (const bson_t* doc = bson_reader_read(reader, &reached_end)) {
    bson_iter_t it;
    if (!bson_validate(doc, BSON_VALIDATE_NONE, nullptr) || !bson_iter_init_find(&it, doc, "_id") ||
        !BSON_ITER_HOLDS_UTF8(&it))
      break;
    const std::string id = bson_iter_utf8(&it, nullptr);
    ++mails;
    if (bson_iter_init_find(&it, doc, kDeliveredMark)) {
      // After the mail's own upsert, which comes before it in the file.
      bson_t* selector = BCON_NEW("_id", BCON_UTF8(id.c_str()));
      bson_t* update = BCON_NEW("$set", "{", kDeliveredField, BCON_BOOL(true), "}");
      if (ok) ok = mongoc_bulk_operation_update_one_with_opts(bulk, selector, update, nullptr, &failure);
      bson_destroy(update);
      bson_destroy(selector);
      continue;
    }
    // The copy needs an initialised target. The id is dropped from the fields because
    // add_mail_upsert puts it in the selector.
    bson_t fields = BSON_INITIALIZER;
    bson_copy_to_excluding_noinit(doc, &fields, "_id", nullptr);
    if (ok) ok = add_mail_upsert(bulk, id.c_str(), &fields, &failure);
    bson_destroy(&fields);
  }
  bson_reader_destroy(reader);
  // mails counts marks as well as mails. With neither, the bulk is not executed, since the driver
  // would report an empty one as an error.
  if (ok && mails > 0) {
    bson_t reply;
    ok = mongoc_bulk_operation_execute(bulk, &reply, &failure) != 0;
    bson_destroy(&reply);
  }
  mongoc_bulk_operation_destroy(bulk);
  mongoc_collection_destroy(collection);
  if (!ok) {
    log_.errorFmt("game_host: cannot write the %zu mails and marks of the journal %s to MongoDB, kept: %s", mails,
                  path.c_str(),
                  failure.message);
    return false;
  }
  // Unlike in replay_journal the result is not checked: applying the file again leaves stored
  // mails as they are, because the fields are set on insert alone and a mark sets true once more.
  std::remove(path.c_str());
  log_.infoFmt("game_host: the mail journal %s of %zu mails and marks written", path.c_str(), mails);
  return true;
}

// Needs a batch that is not empty, which write_mails sees to. A batch that failed halfway can be
// sent whole again: mails already stored are matched by their id and keep their fields.
bool attribute_store::insert_mails(const std::vector<kept_mail>& batch, std::string* error) {
  mongoc_collection_t* collection = mongoc_client_get_collection(writer_, settings_.database.c_str(), kMailCollection);
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(collection, nullptr);
  bson_error_t failure;
  bool ok = true;
  for (const kept_mail& mail : batch) {
    bson_t* fields = mail_fields(mail);
    if (ok) ok = add_mail_upsert(bulk, (mail.id.empty() ? mail_id(mail) : mail.id).c_str(), fields, &failure);
    bson_destroy(fields);
  }
  if (ok) {
    bson_t reply;
    ok = mongoc_bulk_operation_execute(bulk, &reply, &failure) != 0;
    bson_destroy(&reply);
  }
  if (!ok) *error = failure.message;
  mongoc_bulk_operation_destroy(bulk);
  mongoc_collection_destroy(collection);
  return ok;
}

}  // namespace host
