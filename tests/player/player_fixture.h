// A player against the in-process test host and the MongoDB stand-in: the game database
// on one stand-in per test program, the host's event manager with the events recorded,
// a pinned time zone and clock, and the few table rows the player reads.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/play/player_table.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "seat_doubles.h"
#include "sshare/db/bson_doc.h"

namespace player_test {

// One fired event: its id and its payload read as 32-bit integers, a trailing byte (the
// flags of events 19 and 21) as one more entry.
struct fired_event {
  int id;
  std::vector<int> payload;
  bool operator==(const fired_event& o) const { return id == o.id && payload == o.payload; }
};
std::ostream& operator<<(std::ostream& out, const fired_event& e);

// A table of one room: records the seats freed, the players kicked and what the player
// asks of the table and its scene.
using fake_table = module_test::PlayerTable;

struct entered {
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
  bool ok = false;
};

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static testsupport::MongoStandin& standin() { return *standin_; }
  // A local time of the pinned zone.
  static time_t local(int year, int month, int day, int hour, int minute);
  static void set_clock(time_t when);

  // A host player with the id (gold 5000, diamonds 77) and its module player, bound both
  // ways, not yet entered.
  entered make(int64_t id);
  // make, then on_enter.
  entered enter(int64_t id);
  // The stored document of the player, empty when none.
  bson_doc stored(int32_t id);
  // $set of fields on the stored document (and $unset of the names in `drop`).
  void change_stored(int32_t id, const bson_doc& set, const std::vector<std::string>& drop = {});

  static std::vector<fired_event>& events();

 private:
  static testsupport::MongoStandin* standin_;
};

}  // namespace player_test
