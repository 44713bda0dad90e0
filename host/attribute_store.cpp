#include "host/attribute_store.h"

#include <mongoc/mongoc.h>

#include <chrono>
#include <iterator>
#include <string>
#include <utility>

#include "host/host_support.h"
#include "sshare/frame/logger.h"

namespace host {

const attribute_store::kept_kind attribute_store::kKeptKinds[13] = {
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
};

namespace {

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

}  // namespace

attribute_store::attribute_store(CLOG& log) : log_(log) {}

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
  worker_ = std::thread([this] { work(); });
  return true;
}

bool attribute_store::load(int64_t player_id, attributes* values, bool* found) {
  *found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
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

void attribute_store::put(int64_t player_id, attributes values) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_[player_id] = std::move(values);
  }
}

void attribute_store::put_mail(kept_mail mail) {
  std::lock_guard<std::mutex> lock(mutex_);
  mails_.push_back(std::move(mail));
}

void attribute_store::close() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void attribute_store::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool failing = false;
  bool mails_failing = false;
  for (;;) {
    wake_.wait_for(lock, std::chrono::milliseconds(settings_.write_interval_ms), [this] { return stopping_; });
    const bool last = stopping_;
    if (!waiting_.empty()) {
      writing_.swap(waiting_);
      lock.unlock();
      std::string error;
      const bool written = write(writing_, &error);
      lock.lock();
      if (!written) {
        // Newer values handed in meanwhile win over the failed ones.
        for (auto& entry : writing_) waiting_.emplace(entry.first, std::move(entry.second));
        if (!failing)
          log_.errorFmt("game_host: cannot write the attributes of %zu players, kept for the next write: %s",
                        writing_.size(), error.c_str());
      } else if (failing) {
        log_.infoFmt("game_host: players' attributes written again");
      }
      failing = !written;
      writing_.clear();
    }
    write_mails(lock, &mails_failing);
    if (last) {
      if (!waiting_.empty())
        log_.errorFmt("game_host: the attributes of %zu players not written at the exit", waiting_.size());
      if (!mails_.empty()) log_.errorFmt("game_host: %zu mails not kept at the exit", mails_.size());
      return;
    }
  }
}

bool attribute_store::write(const std::map<int64_t, attributes>& batch, std::string* error) {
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
      BSON_APPEND_INT64(&fields, kept.field, value == entry.second.end() ? 0 : value->second);
    }
    bson_append_document_end(&update, &fields);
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

void attribute_store::write_mails(std::unique_lock<std::mutex>& lock, bool* failing) {
  if (mails_.empty()) return;
  std::vector<kept_mail> batch;
  batch.swap(mails_);
  lock.unlock();
  std::string error;
  const bool written = insert_mails(batch, &error);
  lock.lock();
  if (!written) {
    mails_.insert(mails_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    if (!*failing)
      log_.errorFmt("game_host: cannot keep %zu mails in %s, kept for the next write: %s", batch.size(),
                    kMailCollection, error.c_str());
  } else if (*failing) {
    log_.infoFmt("game_host: mails kept again");
  }
  *failing = !written;
}

bool attribute_store::insert_mails(const std::vector<kept_mail>& batch, std::string* error) {
  mongoc_collection_t* collection = mongoc_client_get_collection(writer_, settings_.database.c_str(), kMailCollection);
  mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts(collection, nullptr);
  bson_error_t failure;
  bool ok = true;
  for (const kept_mail& mail : batch) {
    bson_t doc = BSON_INITIALIZER;
    BSON_APPEND_UTF8(&doc, "title", mail.title.c_str());
    BSON_APPEND_UTF8(&doc, "sender", mail.sender.c_str());
    BSON_APPEND_UTF8(&doc, "content", mail.content.c_str());
    BSON_APPEND_INT64(&doc, "player_id", mail.player_id);
    bson_t items;
    BSON_APPEND_ARRAY_BEGIN(&doc, "items", &items);
    for (std::size_t i = 0; i < mail.items.size(); ++i) {
      const std::string index = std::to_string(i);
      bson_t item;
      BSON_APPEND_DOCUMENT_BEGIN(&items, index.c_str(), &item);
      BSON_APPEND_INT32(&item, "item_id", mail.items[i].item_id);
      BSON_APPEND_INT32(&item, "count", mail.items[i].count);
      bson_append_document_end(&items, &item);
    }
    bson_append_array_end(&doc, &items);
    BSON_APPEND_INT32(&doc, "kind", mail.kind);
    BSON_APPEND_UTF8(&doc, "key", mail.key.c_str());
    BSON_APPEND_DATE_TIME(&doc, "sent_at", mail.sent_ms);
    if (ok) ok = mongoc_bulk_operation_insert_with_opts(bulk, &doc, nullptr, &failure);
    bson_destroy(&doc);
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
