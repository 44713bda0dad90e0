// The grade rooms' world: the seating lobby (real tables) over the grade rooms' fixture set,
// tests/fixtures/grade_rooms/ (room 1 an ordinary room with one table, room 3 the senior
// room with one, rooms 5 and 7 dragon palaces of RoomType 3 with one each and a week
// ranking whose reward rows end at place 10, room 6 the giant-shark room with two, room 8
// the legendary-fish room with two, ranking rows of Type 1 for places 1 to 20 and one of
// Type 2, and its boss group 8: one timed row of kind 707, a boss, due after an hour, on
// route 3 of route group 1; room 9 the mythical-beasts room of RoomType 4 with one and the
// trigger groups 41, 42 and 43 of kinds 709, 710 and 711, due at once; room 10 the ticket
// room with two), started and bound to its rooms' rules as the engine's start-up does; the
// working directory is the set's folder, where the spawn files are named. The set's
// giant-shark kill tables: kinds 23 and 24 (giant sharks), 30 and 32 (key carriers, 32 of
// no FishPoints) and 31 (plain) on route 3, and kinds 703 (the senior room's monkey, a
// boss), 27 and 28 (its companions), all three of Score 0, on none; the golden turtles 712
// and 713 (Type 14, Score 30), on none; the mythical beasts 708 (Score 10), 709 (Score
// 100), 710 (a boss) and 711 (Score 0); room 3's BossGroup 3;
// one level row (rates 1 to 20000); hand rows that each weigh in one weight column only,
// Min = Max (row k of the hand table: 1000 k points, 100 k gold), so that every draw is
// fixed. The palace's rows weigh one outcome each too: key lottery rows of key types 1 and
// 2, bomber rows of bomb types 0 and 1 and two broken ones (2, 3), and room 6's bomb bonus
// rows. The dragon palace's rows weigh one outcome each as well: palace fish 51 (pick 7),
// 52 (a boss of the play pool, pick 3) and 705 (the flood dragon, pick 9), arrow row 1
// (9 dimensity, IntegralAddition 50; row 2 missing), exchange row 1 (always item 23 ×2,
// three sale prices) and row 2 (reward lists of different lengths), three daily rewards
// (at 5, 10 and 1000 dimensity), VIP 0 and 1 with 4 and 6 exchanges a day, point cards
// 229, 87 and 90 (50, 30 and 20 percent). SharkRoomTest adds room 6's system for the
// suites that play in the room. Room 2 is the medium room, with one table. The senior,
// mythical-beasts and medium rooms' rankings reward places 1 to 3 from 1 point (the senior
// room's day and week, the medium room's two lists), so that a settlement has places to
// mail. Test thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "seating_fixture.h"
#include "task_counters.h"

namespace fish_armedshark_grade {
class ArmedSharkGradeSys;
}  // namespace fish_armedshark_grade

namespace grade_rooms_test {

inline constexpr int kOrdinaryRoom = 1;
inline constexpr int kMediumRoom = 2;
inline constexpr int kHighRoom = 3;
inline constexpr int kSharkRoom = 6;
inline constexpr int kDragonRoom = 5;
inline constexpr int kSecondDragonRoom = 7;
inline constexpr int kLegendaryRoom = 8;
inline constexpr int kMythicalRoom = 9;
inline constexpr int kTicketRoom = 10;

// The giant-shark ranking's one band: places 1 to 20 from `limit` points.
void set_shark_ranking(int32_t limit);

// A new system of kind Sys, as after a start: the old one let go, the new one registered
// and its init run (its load is the caller's).
template <class Sys>
boost::shared_ptr<Sys> restarted() {
  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  if (auto old = systems.find_sys(Sys::sys_type())) systems.remove_sys(old);
  auto made = boost::make_shared<Sys>();
  systems.regedit_sys(made);
  made->init();
  return made;
}

// The settled places a settlement has written when the host gets each of its reward mails:
// at every mail, what was posted to the game database's worker before it is written first,
// then the collection's documents counted (those there at the start not counted). A room
// settles in that order so that a stop between the two finds its period unsettled and
// mails it again (one mail each, by their keys). The host's mail hook is let go at the end.
class places_at_mails {
 public:
  explicit places_at_mails(std::string collection);
  ~places_at_mails();
  places_at_mails(const places_at_mails&) = delete;
  places_at_mails& operator=(const places_at_mails&) = delete;

  // The places written at each mail, in the mails' order.
  const std::vector<size_t>& places() const { return places_; }

 private:
  size_t written() const;

  std::string collection_;
  size_t before_ = 0;
  std::vector<size_t> places_;
};

class GradeRoomsTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite();
  // The seating lobby, then its binding step (logic_lobby::bind_rooms).
  void SetUp() override;
};

// Room 6's system over the grade rooms' world, for the suites that play in the room: the
// server-wide systems made once (after the tables are read, before the rooms bind), the
// giant-shark system with a ranking of places 1 to 20 from 100 points, its configuration
// read again, the rooms bound, no stored player record left, and the task counters on a
// real Redis, emptied. A suite's own SetUp runs this one first and stops on its failure.
class SharkRoomTest : public GradeRoomsTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  module_test::task_map tasks_of(int64_t id) const;

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  boost::shared_ptr<fish_armedshark_grade::ArmedSharkGradeSys> sys;
};

}  // namespace grade_rooms_test
