// Fixtures of the web service tests: a working directory with app.toml, config.js and the
// two XML tables, the portico program started in it (the HTTP client is test support's) and a reader of
// the service log. One thread.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <mongoc/mongoc.h>

#include "model/record.h"
#include "http_client.h"
#include "services.h"

namespace webtest {

inline const char* kConfigJs = "var serverConfig = {\"ver\":\"1.0\",\"名\":\"渔\"};\n";

std::string channel_xml();   // rows with ID 5, 7, 7 and 12
std::string rechange_xml();  // rows with ID 1 (Type 13) and 2 (Type 1)

// A working directory holding the default fixtures.
class ServiceDir {
 public:
  // `listen_port` (0: a free one, see listening_port) and `mongo_uri` go into app.toml;
  // `extra` lines are appended to it.
  ServiceDir(int listen_port, const std::string& mongo_uri, const std::string& extra = "");
  void write(const std::string& name, const std::string& text);
  void remove(const std::string& name);
  std::string path(const std::string& name = "") const;
  std::string app_toml() const { return app_toml_; }

 private:
  testsupport::TempDir dir_;
  std::string app_toml_;
};

// app.toml text with the given values.
std::string app_toml(int listen_port, const std::string& mongo_uri);

std::string portico_binary();

struct Portico {
  testsupport::ChildProcess process;
  std::string stdout_path;
};
// Starts portico in `dir` with its output in dir/stdout.txt.
void start_portico(Portico& p, const ServiceDir& dir);
// The port `p` listens on, once its output says so; 0 when it ends first.
int listening_port(Portico& p);

using testsupport::HttpReply;
using testsupport::http_request;

// The "message" of every line of logs/portico.log.* under `dir`, in order.
std::vector<std::string> log_messages(const std::string& dir);
std::string read_file(const std::string& path);

// Reads and seeds the stand-in directly, bypassing the stores.
class Direct {
 public:
  explicit Direct(const std::string& uri) {
    mongoc_uri_t* u = mongoc_uri_new(uri.c_str());
    client_ = mongoc_client_new_from_uri(u);
    mongoc_uri_destroy(u);
  }
  ~Direct() { mongoc_client_destroy(client_); }
  void insert(const char* db, const char* coll, const bson_t& doc) {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, db, coll);
    bson_error_t e;
    if (!mongoc_collection_insert_one(c, &doc, nullptr, nullptr, &e)) throw std::runtime_error(e.message);
    mongoc_collection_destroy(c);
  }
  void drop(const char* db, const char* coll) {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, db, coll);
    bson_error_t e;
    mongoc_collection_drop(c, &e);
    mongoc_collection_destroy(c);
  }
  // Every stored document as its (key, type) list.
  std::vector<std::vector<std::pair<std::string, bson_type_t>>> shapes(const char* db, const char* coll) {
    std::vector<std::vector<std::pair<std::string, bson_type_t>>> out;
    for (auto& doc : all(db, coll)) {
      std::vector<std::pair<std::string, bson_type_t>> shape;
      bson_iter_t it;
      bson_iter_init(&it, doc.get());
      while (bson_iter_next(&it)) shape.emplace_back(bson_iter_key(&it), bson_iter_type(&it));
      out.push_back(shape);
    }
    return out;
  }
  std::vector<portico::model::BsonDoc> all(const char* db, const char* coll) {
    mongoc_collection_t* c = mongoc_client_get_collection(client_, db, coll);
    portico::model::BsonDoc filter;
    mongoc_cursor_t* cur = mongoc_collection_find_with_opts(c, filter.get(), nullptr, nullptr);
    std::vector<portico::model::BsonDoc> docs;
    const bson_t* d;
    while (mongoc_cursor_next(cur, &d)) docs.emplace_back(bson_copy(d));
    mongoc_cursor_destroy(cur);
    mongoc_collection_destroy(c);
    return docs;
  }

 private:
  mongoc_client_t* client_;
};


}  // namespace webtest
