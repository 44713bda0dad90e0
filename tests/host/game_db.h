// Direct access to a game database for the host suites: what an operator does to it while
// a player is offline, and what the host wrote. Documents go in and come out as relaxed
// extended JSON. Test thread only.
#pragma once

#include <mongoc/mongoc.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services.h"

namespace host_test {

class game_db {
 public:
  // `address` is "host:port".
  game_db(const std::string& address, std::string database) : database_(std::move(database)) {
    mongoc_init();
    client_ = mongoc_client_new(("mongodb://" + address + "/?serverSelectionTimeoutMS=3000").c_str());
  }
  ~game_db() {
    if (client_) mongoc_client_destroy(client_);
  }
  game_db(const game_db&) = delete;
  game_db& operator=(const game_db&) = delete;

  // False when the JSON does not parse or the insert fails.
  bool insert(const char* collection, const std::string& json) {
    bson_t* doc = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), static_cast<ssize_t>(json.size()),
                                     nullptr);
    if (!doc) return false;
    mongoc_collection_t* c = mongoc_client_get_collection(client_, database_.c_str(), collection);
    const bool ok = mongoc_collection_insert_one(c, doc, nullptr, nullptr, nullptr);
    mongoc_collection_destroy(c);
    bson_destroy(doc);
    return ok;
  }
  // Updates the first document matching `filter` with `update` (both JSON).
  bool update(const char* collection, const std::string& filter, const std::string& update) {
    bson_t* selector = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()),
                                          static_cast<ssize_t>(filter.size()), nullptr);
    bson_t* change = bson_new_from_json(reinterpret_cast<const uint8_t*>(update.data()),
                                        static_cast<ssize_t>(update.size()), nullptr);
    bool ok = selector && change;
    if (ok) {
      mongoc_collection_t* c = mongoc_client_get_collection(client_, database_.c_str(), collection);
      bson_t reply;
      ok = mongoc_collection_update_one(c, selector, change, nullptr, &reply, nullptr);
      bson_iter_t it;
      if (ok && bson_iter_init_find(&it, &reply, "matchedCount")) ok = bson_iter_as_int64(&it) == 1;
      bson_destroy(&reply);
      mongoc_collection_destroy(c);
    }
    if (selector) bson_destroy(selector);
    if (change) bson_destroy(change);
    return ok;
  }
  // Every document of the collection that matches `filter`.
  std::vector<std::string> find(const char* collection, const std::string& filter = "{}") {
    std::vector<std::string> found;
    bson_t* query = bson_new_from_json(reinterpret_cast<const uint8_t*>(filter.data()),
                                       static_cast<ssize_t>(filter.size()), nullptr);
    if (!query) return found;
    mongoc_collection_t* c = mongoc_client_get_collection(client_, database_.c_str(), collection);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, query, nullptr, nullptr);
    const bson_t* doc = nullptr;
    while (mongoc_cursor_next(cursor, &doc)) {
      char* json = bson_as_relaxed_extended_json(doc, nullptr);
      found.emplace_back(json);
      bson_free(json);
    }
    mongoc_cursor_destroy(cursor);
    mongoc_collection_destroy(c);
    bson_destroy(query);
    return found;
  }

 private:
  std::string database_;
  mongoc_client_t* client_ = nullptr;
};

// The shipped schedule's documents (data/global_activity_cfg.json, extended JSON) inserted
// into the configuration database `conf_db` at `address`, as scripts/run loads them,
// leaving out those of activity `left_out` (0: none); the number inserted, 0 when the file
// does not parse.
inline int load_shipped_schedule(const std::string& address, const std::string& conf_db, int32_t left_out = 0) {
  std::ifstream in(testsupport::source_dir() + "/data/global_activity_cfg.json");
  const std::string json =
      "{\"documents\": " + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + "}";
  bson_t* all = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), static_cast<ssize_t>(json.size()),
                                   nullptr);
  if (!all) return 0;
  mongoc_init();
  mongoc_client_t* client = mongoc_client_new(("mongodb://" + address + "/?serverSelectionTimeoutMS=3000").c_str());
  mongoc_collection_t* schedule = mongoc_client_get_collection(client, conf_db.c_str(), "global_activity_cfg");
  int inserted = 0;
  bson_iter_t list;
  bson_iter_t entry;
  if (bson_iter_init_find(&list, all, "documents") && bson_iter_recurse(&list, &entry)) {
    while (bson_iter_next(&entry)) {
      uint32_t length = 0;
      const uint8_t* data = nullptr;
      bson_iter_document(&entry, &length, &data);
      bson_t doc;
      if (!bson_init_static(&doc, data, length)) continue;
      bson_iter_t id;
      if (left_out != 0 && bson_iter_init_find(&id, &doc, "activityIds") && bson_iter_as_int64(&id) == left_out) continue;
      if (mongoc_collection_insert_one(schedule, &doc, nullptr, nullptr, nullptr)) ++inserted;
    }
  }
  mongoc_collection_destroy(schedule);
  mongoc_client_destroy(client);
  bson_destroy(all);
  return inserted;
}

}  // namespace host_test
