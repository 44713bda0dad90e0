// The faults a store can meet on the MongoDB stand-in, as a table for the suites that show
// a failed store keeping its marks: the server refusing the update, and the server gone.
// Each fault begins before the store and ends (the stand-in answers again, empty after a
// restart) before the next one. Besides, a write planted to fail every time: the stand-in
// closes the connection of each command that names one player's document, as it does for
// a command it cannot decode, while it answers every other. Test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mongo_standin.h"

namespace module_test {

struct store_fault {
  const char* name;
  void (*begin)(testsupport::MongoStandin& mongo);
  void (*end)(testsupport::MongoStandin& mongo);
};

inline const std::vector<store_fault>& store_faults() {
  static const std::vector<store_fault> faults = {
      {"the update is refused", [](testsupport::MongoStandin& m) { m.fail_next("update"); },
       [](testsupport::MongoStandin& m) { m.clear_failures(); }},
      {"the stand-in is stopped", [](testsupport::MongoStandin& m) { m.stop(); },
       [](testsupport::MongoStandin& m) { m.start(); }},
  };
  return faults;
}

// The part of an update command's logged form that names the player's document.
inline std::string planted_write(int32_t player_id) {
  return "\"q\": {\"player_id\": " + std::to_string(player_id) + "}";
}
// Every later command holding `text` fails on its way to the server; empty: none.
inline void plant_failing_write(testsupport::MongoStandin& mongo, const std::string& text) {
  mongo.drop_commands_with(text);
}

}  // namespace module_test
