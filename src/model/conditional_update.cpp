/*
 * Runs one update-one and reads from the server's reply whether its filter matched a document.
 */
#include "model/conditional_update.h"

#include "model/mongo.h"

namespace portico::model {

Result<bool> update_one_matched(mongoc_collection_t* collection, const bson_t& filter, const bson_t& update) {
  bson_t reply;
  bson_error_t error;
  bool ok = mongoc_collection_update_one(collection, &filter, &update, nullptr, &reply, &error);
  std::int64_t matched = 0;
  bson_iter_t it;
  if (ok && bson_iter_init_find(&it, &reply, "matchedCount") && BSON_ITER_HOLDS_NUMBER(&it))
    matched = bson_iter_as_int64(&it);
  // The driver fills in reply on failure too, so it is destroyed before ok is looked at.
  bson_destroy(&reply);
  if (!ok) return Error{mongo_error_text(error.message), mongo_error_code(error)};
  return matched > 0;
}

}  // namespace portico::model
