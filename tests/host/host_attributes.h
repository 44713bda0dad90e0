// The host's attributes document of a player ("host_player_attributes" of the host's game
// database), put on the stand-in before the host reads it at login, for the suites that
// start a player with its gold, diamonds or turret level. Test thread only.
#pragma once

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <cstdint>
#include <map>
#include <string>

#include "mongo_standin.h"

namespace host_test {

// Requires mongoc_init.
inline void put_attributes(const testsupport::MongoStandin& mongo, const std::string& database, int64_t player,
                           const std::map<std::string, int64_t>& values) {
  mongoc_client_t* client = mongoc_client_new(mongo.uri().c_str());
  ASSERT_NE(client, nullptr);
  mongoc_collection_t* coll = mongoc_client_get_collection(client, database.c_str(), "host_player_attributes");
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_INT64(&doc, "_id", player);
  for (const auto& [field, value] : values) BSON_APPEND_INT64(&doc, field.c_str(), value);
  bson_error_t error;
  EXPECT_TRUE(mongoc_collection_insert_one(coll, &doc, nullptr, nullptr, &error)) << error.message;
  bson_destroy(&doc);
  mongoc_collection_destroy(coll);
  mongoc_client_destroy(client);
}

}  // namespace host_test
