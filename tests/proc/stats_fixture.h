// The statistics suites' world: the play suites' tables and lobby with the server-wide
// systems made (the statistics pump among them), the statistics collections emptied per
// test, players entered with the new-player flag and the channel the host gives them and
// seated through the enter handler, and every event 10 recorded with its player argument.
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "play_fixture.h"
#include "sshare/db/bson_doc.h"

namespace stats_test {

inline constexpr int32_t kChannel = 971;
inline constexpr int32_t kTurretLevel = 4;

// What a test gives a host player before it enters.
struct entrant {
  bool is_new = false;
  bool robot = false;
};

// One event 10: its ints and its second argument.
struct stat_event {
  std::vector<int> ints;
  void* arg_b = nullptr;
};

class StatsTest : public play_test::PlayTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Host player `id` entered into the lobby, not seated.
  boost::shared_ptr<host::host_player> join(int64_t id, const entrant& who = {});
  // Seats the player through the enter handler (room 3) or takes it off through the leave
  // handler; fails the test when the handler refuses.
  void enter_table(const boost::shared_ptr<host::host_player>& p);
  void leave_table(const boost::shared_ptr<host::host_player>& p);
  // The one document of the log collection for the player today; empty when none.
  bson_doc stat_doc(const std::string& collection, int64_t id);
  const std::vector<stat_event>& stat_events() const { return stat_events_; }
  void clear_stat_events() { stat_events_.clear(); }

 private:
  std::vector<stat_event> stat_events_;
  int stat_handle_ = 0;
};

}  // namespace stats_test
