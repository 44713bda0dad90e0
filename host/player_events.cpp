// The attribute store's worker's part in the player events (player_events.h).
#include "host/player_events.h"

#include <mongoc/mongoc.h>

#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/attribute_store.h"
#include "host/host_server.h"
#include "sshare/frame/logger.h"

namespace host {

namespace {

// The most event documents one round reads.
constexpr int64_t kEventsPerRound = 100;

// The value goes in under the name "_id" whatever field it stood under, so an element of the
// applied list and the event's own "_id" give the same bytes when type and value agree. The type
// counts: int32 5 and int64 5 are different keys.
std::string key_of(const bson_iter_t* id) {
  bson_t doc = BSON_INITIALIZER;
  bson_append_iter(&doc, "_id", -1, id);
  std::string key(reinterpret_cast<const char*>(bson_get_data(&doc)), doc.len);
  bson_destroy(&doc);
  return key;
}

// The document's whole number at `field`, or `absent` when it has none; false when the
// field holds something else or a number out of [low, high].
bool read_number(const bson_t* doc, const char* field, int64_t low, int64_t high, int64_t absent, int64_t* value) {
  bson_iter_t it;
  // `absent` is returned without the range check, so a caller can pass a value outside [low,
  // high], such as -1, to tell a missing field from a given one.
  if (!bson_iter_init_find(&it, doc, field)) {
    *value = absent;
    return true;
  }
  if (BSON_ITER_HOLDS_INT32(&it) || BSON_ITER_HOLDS_INT64(&it)) {
    *value = bson_iter_as_int64(&it);
  } else if (BSON_ITER_HOLDS_DOUBLE(&it)) {
    const double number = bson_iter_double(&it);
    // Written as a negation so that NaN, which fails both comparisons, is refused too. The range
    // comes before the cast because converting a double that does not fit int64_t is undefined.
    if (!(number >= static_cast<double>(low) && number <= static_cast<double>(high))) return false;
    *value = static_cast<int64_t>(number);
    // Only whole doubles pass: 3.0 becomes 3 and compares equal, 2.5 becomes 2 and is refused.
    if (static_cast<double>(*value) != number) return false;
  } else {
    return false;
  }
  return *value >= low && *value <= high;
}

// The event of the document, or the reason it is not one.
bool read_event(const bson_t* doc, const std::string& key, player_event* event, std::string* why) {
  constexpr int64_t kInt32 = std::numeric_limits<int32_t>::max();
  int64_t player_id = 0, kind = 0, a = 0, b = 0, diamonds = 0, gold = 0;
  // A missing player_id reads as 0, which skips the range, so the second test is what refuses it.
  if (!read_number(doc, "player_id", 1, kLargestPlayerId, 0, &player_id) || player_id == 0) {
    *why = "player_id is not a player id";
    return false;
  }
  if (player_id >= kFirstRobotId) {
    *why = "player_id is a table robot's, whose attributes are not kept";
    return false;
  }
  if (!read_number(doc, "kind", 0, kInt32, 0, &kind) ||
      (kind != kEventRecharge && kind != kEventTurretLevels && kind != kEventPlayerLevels)) {
    *why = "kind is not 23, 29 or 42";
    return false;
  }
  const bool levels = kind != kEventRecharge;
  // A missing `a` reads as -1 and is refused by the last test. The range depends on the kind: 101
  // is refused for kind 29 but is a valid amount for kind 23, which also takes 0.
  if (!read_number(doc, "a", levels ? 1 : 0, levels ? kMostLevelsAtOnce : kInt32, -1, &a) || a < 0) {
    *why = levels ? "a is not a count of levels from 1 to 100" : "a is not an amount of 0 or more";
    return false;
  }
  if (!read_number(doc, "b", -kInt32, kInt32, 0, &b)) {
    *why = "b is not a 32-bit number";
    return false;
  }
  // -1 stands for a currency the document does not name, kept apart from a written 0. The tests
  // below need this: a level gain with an explicit "gold": 0 is refused, and a recharge with
  // "diamonds": 0 does not fall back to `a`.
  if (!read_number(doc, "diamonds", 0, kInt32, -1, &diamonds) || !read_number(doc, "gold", 0, kInt32, -1, &gold)) {
    *why = "diamonds or gold is not an amount of 0 or more";
    return false;
  }
  if (levels && (diamonds >= 0 || gold >= 0)) {
    *why = "a level gain carries no diamonds or gold";
    return false;
  }
  // A recharge that names neither currency adds its amount in diamonds.
  if (!levels && diamonds < 0 && gold < 0) diamonds = a;
  // The event is filled only after every check has passed. For a recharge with a = 50: naming
  // neither currency gives 50 diamonds and 0 gold, while naming only gold 200 gives 0 diamonds and
  // 200 gold.
  event->key = key;
  event->player_id = player_id;
  event->kind = static_cast<int32_t>(kind);
  event->a = static_cast<int32_t>(a);
  event->b = static_cast<int32_t>(b);
  event->diamonds = diamonds < 0 ? 0 : diamonds;
  event->gold = gold < 0 ? 0 : gold;
  return true;
}

// True means the server took the update, even when the selector matched no document. *error is
// written only on failure, so it keeps an earlier message across later successes.
bool update_one(mongoc_collection_t* collection, const bson_t* selector, const bson_t* update, std::string* error) {
  bson_error_t failure;
  const bool ok = mongoc_collection_update_one(collection, selector, update, nullptr, nullptr, &failure);
  if (!ok) *error = failure.message;
  return ok;
}

}  // namespace

// The static document borrows the key's bytes instead of copying them, so it needs no destroy but
// must not outlive `key`. Bytes that do not form a document give false and leave `to` as it was.
bool append_event_key(_bson_t* to, const char* field, const std::string& key) {
  bson_t doc;
  if (!bson_init_static(&doc, reinterpret_cast<const uint8_t*>(key.data()), key.size())) return false;
  bson_iter_t it;
  return bson_iter_init_find(&it, &doc, "_id") && bson_append_iter(to, field, -1, &it);
}

// Covers the two fields that read_events filters on. A failure is only logged, since the index
// affects the speed of that query and not its result; asking for an index that already exists
// changes nothing.
void attribute_store::index_events() {
  mongoc_database_t* database = mongoc_client_get_database(writer_, settings_.database.c_str());
  bson_t* command = BCON_NEW("createIndexes", BCON_UTF8(kPlayerEventCollection), "indexes", "[", "{", "key", "{",
                             kAppliedAtField, BCON_INT32(1), kRefusedField, BCON_INT32(1), "}", "name",
                             BCON_UTF8("_applied_at_refused_"), "}", "]");
  bson_error_t failure;
  if (!mongoc_database_write_command_with_opts(database, command, nullptr, nullptr, &failure))
    log_.errorFmt("game_host: no index of the events waiting in %s: %s", kPlayerEventCollection, failure.message);
  bson_destroy(command);
  mongoc_database_destroy(database);
}

// Called with the lock held and returns with it held; both steps release it around their database
// work. Marking goes first, so that events it marks no longer match the filter of the read that
// follows.
void attribute_store::handle_events(std::unique_lock<std::mutex>& lock) {
  if (!event_sink_) return;
  mark_events(lock);
  read_events(lock);
}

void attribute_store::mark_events(std::unique_lock<std::mutex>& lock) {
  if (marks_written_.empty()) return;
  std::vector<std::pair<int64_t, std::string>> batch;
  // Swapping takes the whole batch under the lock, and entries added while it is released collect
  // in the emptied vector for the next round.
  batch.swap(marks_written_);
  lock.unlock();
  mongoc_collection_t* events = mongoc_client_get_collection(writer_, settings_.database.c_str(), kPlayerEventCollection);
  mongoc_collection_t* players = mongoc_client_get_collection(writer_, settings_.database.c_str(), kAttributeCollection);
  std::vector<std::pair<int64_t, std::string>> left;
  std::vector<std::string> marked;
  std::string error;
  for (auto& [player_id, key] : batch) {
    bson_t selector;
    bool ok = bson_init_static(&selector, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    // BSON dates count milliseconds, hence the seconds times 1000.
    bson_t* applied = BCON_NEW("$set", "{", kAppliedAtField, BCON_DATE_TIME(static_cast<int64_t>(time(nullptr)) * 1000),
                               "}");
    ok = ok && update_one(events, &selector, applied, &error);
    bson_destroy(applied);
    // The key is pulled only after the event's own document is marked. In the reverse order, a
    // stop between the two writes would leave no trace of the event having been applied, and it
    // would be applied again.
    if (ok) {
      // The attribute document keeps only the keys whose own documents are not marked yet.
      bson_t* owner = BCON_NEW("_id", BCON_INT64(player_id));
      // Builds {"$pull": {applied_events: <the _id value>}}, which removes that one value from the
      // player's list.
      bson_t pull = BSON_INITIALIZER;
      bson_t fields;
      BSON_APPEND_DOCUMENT_BEGIN(&pull, "$pull", &fields);
      ok = append_event_key(&fields, kAppliedField, key);
      bson_append_document_end(&pull, &fields);
      // A key left in the attribute document costs only a check at a later read.
      if (ok) (void)update_one(players, owner, &pull, &error);
      bson_destroy(&pull);
      bson_destroy(owner);
      marked.push_back(std::move(key));
      continue;
    }
    left.emplace_back(player_id, std::move(key));
  }
  mongoc_collection_destroy(players);
  mongoc_collection_destroy(events);
  if (!left.empty())
    log_.errorFmt("game_host: cannot mark %zu player events applied in %s, tried again: %s", left.size(),
                  kPlayerEventCollection, error.c_str());
  lock.lock();
  // A key leaves handed_out_ only once its document is marked in the database. Until then the
  // document still matches the read's filter, and this set is what keeps it from being handed out
  // twice.
  for (const std::string& key : marked) handed_out_.erase(key);
  // Failed marks go back in front of those added meanwhile, and their keys stay in handed_out_.
  marks_written_.insert(marks_written_.begin(), std::make_move_iterator(left.begin()),
                        std::make_move_iterator(left.end()));
}

// Sorts the waiting documents into refused ones, marked at once, and readable ones, which are
// checked against their players' attribute documents. Those already applied go to marks_written_
// for mark_events, the others to the sink.
void attribute_store::read_events(std::unique_lock<std::mutex>& lock) {
  // A copy, because the lock is released during the queries below.
  const std::set<std::string> handed_out = handed_out_;
  lock.unlock();
  mongoc_collection_t* events = mongoc_client_get_collection(writer_, settings_.database.c_str(), kPlayerEventCollection);
  // Null matches the documents without the field, through the index of index_events.
  bson_t* filter = BCON_NEW(kAppliedAtField, BCON_NULL, kRefusedField, BCON_NULL);
  bson_t* opts = BCON_NEW("sort", "{", "_id", BCON_INT32(1), "}", "limit", BCON_INT64(kEventsPerRound));
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(events, filter, opts, nullptr);
  std::vector<player_event> read;
  std::vector<std::pair<std::string, std::string>> refused;  // key, reason
  const bson_t* doc = nullptr;
  // The cursor owns `doc` and may reuse it at the next step, so key_of and read_event copy out
  // what is kept.
  while (mongoc_cursor_next(cursor, &doc)) {
    bson_iter_t id;
    if (!bson_iter_init_find(&id, doc, "_id")) continue;
    std::string key = key_of(&id);
    if (handed_out.count(key)) continue;
    player_event event;
    std::string why;
    if (read_event(doc, key, &event, &why)) {
      read.push_back(std::move(event));
    } else {
      refused.emplace_back(std::move(key), std::move(why));
    }
  }
  bson_error_t failure;
  // The loop ends the same way at the last document and on an error; only this call tells them
  // apart.
  const bool failed = mongoc_cursor_error(cursor, &failure);
  mongoc_cursor_destroy(cursor);
  bson_destroy(opts);
  bson_destroy(filter);
  std::string error = failed ? failure.message : "";

  // Refusals are marked even if the read broke off, since each was judged on its own document. The
  // reason is logged only once the mark is written, so a document whose mark fails is read again
  // without a log line each round.
  for (const auto& [key, why] : refused) {
    bson_t selector;
    if (!bson_init_static(&selector, reinterpret_cast<const uint8_t*>(key.data()), key.size())) continue;
    bson_t* refuse = BCON_NEW("$set", "{", kRefusedField, BCON_UTF8(why.c_str()), "}");
    if (update_one(events, &selector, refuse, &error)) log_.errorFmt("game_host: a player event refused: %s", why.c_str());
    bson_destroy(refuse);
  }
  mongoc_collection_destroy(events);

  // An event whose key its player's attribute document holds was applied before a stop:
  // it is only marked.
  std::map<int64_t, std::set<std::string>> applied;
  bool checked = !failed;
  if (checked && !read.empty()) {
    mongoc_collection_t* players =
        mongoc_client_get_collection(writer_, settings_.database.c_str(), kAttributeCollection);
    bson_t query = BSON_INITIALIZER;
    bson_t id_filter, ids;
    BSON_APPEND_DOCUMENT_BEGIN(&query, "_id", &id_filter);
    BSON_APPEND_ARRAY_BEGIN(&id_filter, "$in", &ids);
    // A set, so a player with several events is asked for once.
    std::set<int64_t> owners;
    for (const player_event& event : read) owners.insert(event.player_id);
    uint32_t index = 0;
    for (int64_t owner : owners) {
      // A BSON array is a document whose field names are the decimal positions "0", "1" and so on.
      BSON_APPEND_INT64(&ids, std::to_string(index).c_str(), owner);
      ++index;
    }
    // Nested parts must be closed innermost first before `query` is used.
    bson_append_array_end(&id_filter, &ids);
    bson_append_document_end(&query, &id_filter);
    bson_t* projection = BCON_NEW("projection", "{", kAppliedField, BCON_INT32(1), "}");
    mongoc_cursor_t* owned = mongoc_collection_find_with_opts(players, &query, projection, nullptr);
    while (mongoc_cursor_next(owned, &doc)) {
      bson_iter_t it, key;
      if (!bson_iter_init_find(&it, doc, "_id") || !BSON_ITER_HOLDS_NUMBER(&it)) continue;
      const int64_t owner = bson_iter_as_int64(&it);
      // A player with no document or no list gets no entry in `applied`, and so all of that
      // player's events count as new.
      if (!bson_iter_init_find(&it, doc, kAppliedField) || !BSON_ITER_HOLDS_ARRAY(&it) || !bson_iter_recurse(&it, &key))
        continue;
      while (bson_iter_next(&key)) applied[owner].insert(key_of(&key));
    }
    // With a partial answer an applied event could pass for a new one, so the whole round is
    // dropped and its events are read again later.
    if (mongoc_cursor_error(owned, &failure)) {
      checked = false;
      error = failure.message;
    }
    mongoc_cursor_destroy(owned);
    bson_destroy(projection);
    bson_destroy(&query);
    mongoc_collection_destroy(players);
  }
  if (!checked) {
    // Only the first of a run of failing rounds is logged; the next good round logs the recovery.
    if (!events_failing_)
      log_.errorFmt("game_host: cannot read the player events of %s, tried again: %s", kPlayerEventCollection,
                    error.c_str());
    events_failing_ = true;
    lock.lock();
    return;
  }
  if (events_failing_) log_.infoFmt("game_host: player events read again");
  events_failing_ = false;

  std::vector<player_event> fresh;
  lock.lock();
  for (player_event& event : read) {
    // Inserting claims the key under the lock, and a key already present is skipped. Events that
    // only need marking are claimed too, until mark_events releases them.
    if (!handed_out_.insert(event.key).second) continue;
    const auto owner = applied.find(event.player_id);
    if (owner != applied.end() && owner->second.count(event.key)) {
      marks_written_.emplace_back(event.player_id, std::move(event.key));
      continue;
    }
    fresh.push_back(std::move(event));
  }
  if (fresh.empty()) return;
  // The sink runs without the lock, so it can take the same mutex without deadlock.
  lock.unlock();
  event_sink_(std::move(fresh));
  lock.lock();
}

}  // namespace host
