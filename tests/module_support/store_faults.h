// The faults a store can meet on the MongoDB stand-in, as a table for the suites that show
// a failed store keeping its marks: the server refusing the update, and the server gone.
// Each fault begins before the store and ends (the stand-in answers again, empty after a
// restart) before the next one. Test thread only.
#pragma once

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

}  // namespace module_test
