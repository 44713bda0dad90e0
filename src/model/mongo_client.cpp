/*
 * Builds the client pool that leases draw on and destroys it with its MongoClient. The build
 * parses the connection string, fills in time-outs, resolves the seed hosts and only then creates
 * the pool, so a bad string or an unknown host fails before a pool exists.
 */
#include "model/mongo_client.h"

#include <netdb.h>

#include <mutex>

namespace portico::model {
namespace {

void init_driver_once() {
  static std::once_flag once;
  std::call_once(once, [] { mongoc_init(); });
}

bool resolves(const char* host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host, nullptr, &hints, &found);
  if (found) freeaddrinfo(found);
  return rc == 0;
}

}  // namespace

Result<std::shared_ptr<MongoClient>> MongoClient::build(const std::string& uri_text, std::int32_t timeout_ms) {
  init_driver_once();
  bson_error_t error;
  std::unique_ptr<mongoc_uri_t, void (*)(mongoc_uri_t*)> uri(
      mongoc_uri_new_with_error(uri_text.c_str(), &error), mongoc_uri_destroy);
  if (!uri) return Error{std::string("invalid connection string: ") + error.message};
  if (timeout_ms > 0)
    for (const char* option : {MONGOC_URI_SOCKETTIMEOUTMS, MONGOC_URI_CONNECTTIMEOUTMS,
                               MONGOC_URI_SERVERSELECTIONTIMEOUTMS})
      if (!mongoc_uri_has_option(uri.get(), option)) mongoc_uri_set_option_as_int32(uri.get(), option, timeout_ms);
  for (const mongoc_host_list_t* h = mongoc_uri_get_hosts(uri.get()); h; h = h->next) {
    // A Unix socket entry names a path, so there is no host to resolve.
    if (h->family == AF_UNIX) continue;
    if (!resolves(h->host))
      return Error{std::string("failed to resolve seed host '") + h->host + "'"};
  }
  mongoc_client_pool_t* pool = mongoc_client_pool_new_with_error(uri.get(), &error);
  if (!pool) return Error{std::string("cannot build the client: ") + error.message};
  // Must be set before the first client is popped, which holds here because no lease can exist
  // yet.
  mongoc_client_pool_set_error_api(pool, MONGOC_ERROR_API_VERSION_2);
  return std::shared_ptr<MongoClient>(new MongoClient(pool));
}

// Leases must have ended by now: each pushes its client back through a bare pointer to this pool.
MongoClient::~MongoClient() { mongoc_client_pool_destroy(pool_); }

}  // namespace portico::model
