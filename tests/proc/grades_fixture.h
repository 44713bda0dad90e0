// The grade suites' world: the seating lobby over a table set of its own (rooms 2, the
// medium-grade room, and 3, one table each) with exchange rows of its own, the bag items,
// ticket and exchange items filled in M_ItemCFG, a fresh LuckyLotterySys and started
// MediumGradeSys per test, and the task counters on a real Redis. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "task_counters.h"

namespace grades_test {

inline constexpr int kMediumRoom = 2;
inline constexpr int kOtherRoom = 3;
inline constexpr int32_t kTicket = 155;
// Bag items: with GoldValue 10 × their id's last digit (601 → 10, 702 → 20).
inline constexpr int32_t kCostA = 601;
inline constexpr int32_t kCostB = 602;
inline constexpr int32_t kRewardA = 701;
inline constexpr int32_t kRewardB = 702;
inline constexpr int32_t kNoItemRow = 799;  // no M_ItemCFG row
inline constexpr int kChannel = 42;

// A host player whose show-id flag the test sets.
class flagged_player final : public host::host_player {
 public:
  using host::host_player::host_player;
  bool show_id_flag() override { return show_ids; }
  // Forgets the packets sent so far, for replies_since_mark.
  void mark() { mark_ = sent().size(); }
  // The replies of type R sent since mark, parsed, oldest first.
  template <class R>
  std::vector<R> replies_since_mark() const {
    std::vector<R> out;
    for (std::size_t i = mark_; i < sent().size(); ++i) {
      if (sent()[i].packet_id != R::default_instance().packet_id()) continue;
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(sent()[i].body));
    }
    return out;
  }
  bool show_ids = false;

 private:
  std::size_t mark_ = 0;
};

class GradesTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Player `id` entered (channel kChannel) and, for a room other than 0, seated at its
  // table 1; its sent packets marked.
  boost::shared_ptr<flagged_player> enter(int64_t id, int room = 0);
  void give(int64_t id, int32_t item, int64_t count);
  int64_t held(int64_t id, int32_t item) const;
  // Dispatches the request as the host does and expects true; the only reply of type R
  // the player received for it.
  template <class R, class M>
  R answer(const boost::shared_ptr<flagged_player>& p, const boost::shared_ptr<M>& msg) {
    p->mark();
    EXPECT_TRUE(proc_test::request<M>(boost::shared_ptr<host::host_player>(p), msg));
    const std::vector<R> all = p->replies_since_mark<R>();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? R() : all.back();
  }

  fish_medium_grade::MediumGradeSys& medium() { return *medium_; }
  // A fresh MediumGradeSys, registered and its init run (its rows read from the table).
  void renew_medium();
  LuckyLotterySys& wheel() { return *wheel_; }
  static module_test::TaskCounters& tasks() { return *tasks_; }

 private:
  boost::shared_ptr<fish_medium_grade::MediumGradeSys> medium_;
  boost::shared_ptr<LuckyLotterySys> wheel_;
  static std::unique_ptr<module_test::TaskCounters> tasks_;
};

}  // namespace grades_test
