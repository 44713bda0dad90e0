// The south-sea treasure hunt on the default table set (data/Config/): a player at the
// shipped limits (VIP 1, turret level 10) gets the copper entry item, enters room 1 with it
// and draws a first-draw row; room 4, entered with diamonds, draws a room-4 row; the stored
// record shows both entries left and both draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"
#include "game_brinemor/tables/fish_southseatreasurehuntrewardcfg.h"
#include "module_world.h"
#include "seating_fixture.h"
#include "services.h"

namespace treasure_hunt_default_set_test {
namespace {

using fish_treasure_hunt::TreasureHuntPlayer;

// The system under test is the instance held by GlobalSysMgr, not one built here, so the stored
// hunt records are emptied before the test to let it count on finding exactly one.
class TreasureHuntDefaultSet : public seating_test::DefaultSetSeatingTest {
 protected:
  void SetUp() override {
    DefaultSetSeatingTest::SetUp();
    sys = GlobalSysMgr::get_instance()->get_sys<SouthSeaTreasureHuntSys>();
    ASSERT_TRUE(sys);
    world.clear_game(tbl_treasureHuntPlayer);
  }
  // A missing row fails the expectation and yields 0 instead of dereferencing null, so the
  // caller's comparison with room 4 fails as well.
  static int32_t room_of(int32_t reward_id) {
    const auto* row = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getData(reward_id);
    EXPECT_NE(row, nullptr) << reward_id;
    return row ? row->mRoomId : 0;
  }

  boost::shared_ptr<SouthSeaTreasureHuntSys> sys;
};

TEST_F(TreasureHuntDefaultSet, APlayerAtTheShippedLimitsHuntsInRoomsOneAndFour) {
  EXPECT_EQ(sys->getLevelLimit(), 10);
  EXPECT_EQ(sys->getVipLimit(), 1);
  // VIP and turret level sit exactly on the two limits checked above, which shows that the limits
  // are inclusive. The 3000 diamonds are exactly the price of room 4, as the balance of 0 after
  // that entry confirms.
  add(6901, {.vip = 1, .diamonds = 3000, .turret_level = 10});
  fish_space::logic_player* p = player(6901).get();
  int32_t gift = 0;
  ASSERT_EQ(sys->firstEnter(p, &gift), 1);
  EXPECT_EQ(gift, 1);
  EXPECT_EQ(p->get_item_count(24), 1);
  // The last argument selects the payment: 1 uses up the single item 24 that firstEnter gave, and
  // 2, used for room 4 below, takes diamonds.
  ASSERT_EQ(sys->enterRoom(p, 1, 1), 1);
  EXPECT_EQ(p->get_item_count(24), 0);
  int32_t reward = 0;
  play::stat_items prizes;
  ASSERT_EQ(sys->startHuntTreasure(p, 1, 1, &reward, &prizes), 1);
  const auto* first = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getData(reward);
  ASSERT_NE(first, nullptr);
  // Either condition is enough: a row of room 5, or a row marked mFirst.
  EXPECT_TRUE(first->mRoomId == 5 || first->mFirst == 1) << "a first-draw row: " << reward;
  EXPECT_FALSE(prizes.empty());

  ASSERT_EQ(sys->enterRoom(p, 4, 2), 1);
  EXPECT_EQ(p->get_diamond(), 0);
  ASSERT_EQ(sys->startHuntTreasure(p, 4, 2, &reward, nullptr), 1);
  EXPECT_EQ(room_of(reward), 4);

  // Stepping half a second past the save period makes the heartbeat write the record, which is
  // then read back from the store.
  sys->heartbeat(SouthSeaTreasureHuntSys::kSavePeriod + 0.5);
  const auto docs = world.game_docs(tbl_treasureHuntPlayer, TreasureHuntPlayer::query_of(6901));
  ASSERT_EQ(docs.size(), 1u);
  // enterCount stays at 1 although two rooms were entered, while treasureCount counts both draws.
  EXPECT_EQ(module_test::number_of(docs[0], "enterCount"), 1);
  EXPECT_EQ(module_test::number_of(docs[0], "treasureCount"), 2);
  const auto list = docs[0].get("roomList");
  ASSERT_TRUE(list);
  const bson_doc rooms = list->sub_doc();
  std::vector<std::pair<int, int>> states;
  for (const bson_elem& e : rooms.elements()) {
    const bson_doc room = e.sub_doc();
    states.emplace_back(static_cast<int>(module_test::number_of(room, "roomId")),
                        static_cast<int>(module_test::number_of(room, "curState")));
  }
  // Comparing whole vectors also fixes the order and the number of rooms: 1, then 4, each back in
  // state 0 after its draw.
  EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{1, 0}, {4, 0}}));
  for (const std::string& line : world.log().error_lines()) {
    EXPECT_EQ(line.find("SouthSeaTreasureHuntSys"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace treasure_hunt_default_set_test
