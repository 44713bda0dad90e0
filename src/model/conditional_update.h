// Conditional updates of one MongoDB document: the update applies only when the filter,
// which carries the condition, matches, and the caller learns whether it did. The claims
// of pay orders and exchange codes are built on it. Blocking (libmongoc): call through
// run_blocking. Any thread.
#pragma once

#include <mongoc/mongoc.h>

#include "result.h"

namespace portico::model {

// Runs update-one of `update` (a whole update document, e.g. {"$set": {...}}) on the first
// document matching `filter`, no upsert. Yields true when a document matched, false when
// none did, or the client's error ("Kind: ..., labels: {...}").
[[nodiscard]] Result<bool> update_one_matched(mongoc_collection_t* collection, const bson_t& filter,
                                              const bson_t& update);

}  // namespace portico::model
