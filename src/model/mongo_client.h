// The service's MongoDB client: a libmongoc client pool built from `mongodb_uri`, held in
// the set-once cell MONGO_CLIENT by start-up. Any thread may check a client out; each
// checked-out client is used by one thread at a time and goes back when its lease ends.
#pragma once

#include <mongoc/mongoc.h>

#include <memory>
#include <string>

#include "process_value.h"
#include "result.h"

namespace portico::model {

// A client taken from the pool for one operation; returned on destruction.
class MongoLease {
 public:
  MongoLease(mongoc_client_pool_t* pool, mongoc_client_t* client) : pool_(pool), client_(client) {}
  MongoLease(MongoLease&& other) noexcept : pool_(other.pool_), client_(other.client_) {
    other.client_ = nullptr;
  }
  MongoLease(const MongoLease&) = delete;
  MongoLease& operator=(const MongoLease&) = delete;
  MongoLease& operator=(MongoLease&&) = delete;
  ~MongoLease() {
    if (client_) mongoc_client_pool_push(pool_, client_);
  }
  mongoc_client_t* get() const { return client_; }

 private:
  mongoc_client_pool_t* pool_;
  mongoc_client_t* client_;
};

class MongoClient {
 public:
  // Reads the connection string and checks that every host of its seed list resolves;
  // opens no connection. `timeout_ms` (when above 0) becomes the socket, connect and
  // server-selection time-out of every operation, where the string does not set its own.
  // The error text never holds the connection string or a password.
  [[nodiscard]] static Result<std::shared_ptr<MongoClient>> build(const std::string& uri, std::int32_t timeout_ms = 0);
  ~MongoClient();
  MongoClient(const MongoClient&) = delete;
  MongoClient& operator=(const MongoClient&) = delete;

  // Blocks while every client of the pool is in use (MONGO_GATE keeps the calls below the
  // pool's size).
  MongoLease lease() const { return MongoLease(pool_, mongoc_client_pool_pop(pool_)); }

 private:
  explicit MongoClient(mongoc_client_pool_t* pool) : pool_(pool) {}
  mongoc_client_pool_t* pool_;
};

inline OnceCell<std::shared_ptr<MongoClient>> MONGO_CLIENT;

}  // namespace portico::model
