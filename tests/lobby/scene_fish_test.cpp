// The fish of a seated table's real scene: their creation messages leave with the table's
// flush to the seated players, a fish leaving raises the lobby's registered event 35, and
// a destroyed fish reports to its real room and the log database.
#include "common/fish/routemgr.h"
#include "fish_def.pb.h"
#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "seating_fixture.h"
#include "services.h"
#include "game_brinemor/fish/fish_records.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "table_test_support.h"
#include "host/host_records.h"

namespace seating_test {
namespace scene_fish_test {

using fish_space::fish_create_info;
using fish_space::fish_mgr;
using fish_space::fish_ptr;
using module_test::number_of;

constexpr int kRoom = 3;
constexpr int64_t kPlayer = 9601;
constexpr int32_t kRoute30s = 1;  // LifeTime 30
constexpr int32_t kRoute3s = 2;   // LifeTime 3
constexpr uint16_t kCreateFish = fish_protocols::e_mst_l2c_bc_create_fish;
constexpr uint16_t kCreateGenerator = fish_protocols::e_mst_l2c_bc_create_generator;

fish_create_info request(int32_t kind, int32_t route = kRoute30s) {
  fish_create_info info;
  info.kind_id = kind;
  info.route_id = route;
  return info;
}

class SceneFishTest : public SeatingTest {
 protected:
  // The seating world plus the fish kinds, groups and routes of tests/fixtures/fish_scene/,
  // loaded after the lobby has loaded its own tables.
  void SetUp() override {
    SeatingTest::SetUp();
    {
      table_test::ScopedConfigRoot root(testsupport::source_dir() + "/tests/fixtures/fish_scene/");
      bool ok = Fish_FishCFG::instance()->load();
      ok = Fish_OddsCFG::instance()->load() && ok;
      ok = Fish_BaseInfo::instance()->load() && ok;
      ok = Fish_GeneratorCFG::instance()->load() && ok;
      ok = Odds2_HitCoefficient::instance()->load() && ok;
      ok = fish_space::RouteMgr::getInstance()->init() && ok;
      ASSERT_TRUE(ok);
    }
    if (!GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>()) GlobalSysMgr::get_instance()->init();
    for (const std::string* c : {&tbl_AllFishLog, &tbl_pumpSharkRoomOutlay}) world.clear_log(*c);
    add(kPlayer);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(kPlayer), kRoom, 1), 1);
    tick(0.05);
    host.clear_records();
    scene = table(kRoom, 1).get_scene();
    ASSERT_NE(scene, nullptr);
    fishes = scene->get_fish_mgr();
  }

  // The bodies of one packet id in the recorded batches, parsed, with the batches' ids.
  template <class M>
  std::vector<M> sent_of(uint16_t packet_id, std::vector<int32_t>* to = nullptr) const {
    std::vector<M> out;
    for (const auto& [ids, batch] : host.table_batches()) {
      for (const host::sent_packet& p : batch) {
        if (p.packet_id != packet_id) continue;
        M m;
        EXPECT_TRUE(m.ParseFromString(p.body));
        out.push_back(m);
        if (to) *to = ids;
      }
    }
    return out;
  }

  module_test::ScopedClock clock{module_test::local_time(2026, 5, 20, 12)};
  logic_scene* scene = nullptr;
  fish_mgr* fishes = nullptr;
};

TEST_F(SceneFishTest, CreationsLeaveWithTheTablesFlush) {
  ASSERT_TRUE(fishes->create_fish(request(5)));
  ASSERT_TRUE(scene->get_fish_generator_mgr()->create_generator(212, 7, 2, true));  // 12 fish: 2 to 13
  EXPECT_FALSE(fishes->create_fish(request(999))) << "uses up 14";
  EXPECT_TRUE(world.log().has_error("找不到鱼[999] 对应的 Fish_FishCFG数据"));
  fish_create_info called = request(5);
  called.reason = 1;
  called.owner_id = static_cast<int32_t>(kPlayer);
  ASSERT_EQ(fishes->create_fish(called)->get_id(), 15u);
  EXPECT_TRUE(host.table_batches().empty()) << "queued until the flush";

  tick(0.05);
  std::vector<int32_t> to;
  const auto created = sent_of<fish_protocols::packetl2c_bc_create_fish>(kCreateFish, &to);
  EXPECT_EQ(to, std::vector<int32_t>{static_cast<int32_t>(kPlayer)});
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].fish_info().id(), 1);
  EXPECT_EQ(created[0].fish_info().fish_id(), 5);
  EXPECT_EQ(created[0].fish_info().route_id(), kRoute30s);
  EXPECT_FALSE(created[0].has_reason()) << "reason 0 is left out";
  EXPECT_FALSE(created[0].has_ownerplayerid()) << "owner 0 is left out";
  EXPECT_EQ(created[1].fish_info().id(), 15);
  EXPECT_EQ(created[1].reason(), 1);
  EXPECT_EQ(created[1].ownerplayerid(), kPlayer);

  const auto groups = sent_of<fish_protocols::packetl2c_bc_create_generator>(kCreateGenerator);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].generator_id(), 212);
  EXPECT_EQ(groups[0].start_id(), 2);
  EXPECT_EQ(groups[0].route_id(), 7);
  EXPECT_TRUE(groups[0].is_flash());
  EXPECT_EQ(scene->get_fish_generator_mgr()->get_generator_count(), 0) << "it released all in the table's tick";
  EXPECT_EQ(scene->get_fish_generator_mgr()->count_by_group(2), 0);
  EXPECT_EQ(fishes->get_fish_count(), 14);
}

TEST_F(SceneFishTest, KindSevenTenLeavingRaisesTheLobbysEventThirtyFive) {
  CEventManager* events = host.get_event_manager();
  std::vector<std::pair<int, uint32_t>> left;  // {kind in the buffer, instance id}
  const int handle = events->subscribe(fish_mgr::kEventFishLeft, [&](CMemoryBuffer* buffer, CEvent*, void* mgr,
                                                                     void* fish, void*) {
    EXPECT_EQ(mgr, fishes);
    left.push_back({buffer->readInt(), static_cast<fish_space::logic_fish*>(fish)->get_id()});
  });
  ASSERT_GT(handle, 0) << "the lobby registered event 35";

  fishes->remove_fish(fishes->create_fish(request(710))->get_id());
  EXPECT_TRUE(left.empty()) << "a kill does not raise it";
  const uint32_t expiring = fishes->create_fish(request(710, kRoute3s))->get_id();  // 5 s
  tick(0.5, 9);
  EXPECT_TRUE(left.empty()) << "4.5 s";
  tick(0.5);
  ASSERT_EQ(left.size(), 1u) << "5.0 s, in the table's tick";
  EXPECT_EQ(left[0], std::make_pair(710, expiring));

  // The last player leaving clears the scene.
  const uint32_t cleared = fishes->create_fish(request(710))->get_id();
  ASSERT_TRUE(fishes->create_fish(request(5)));
  lobby->player_leave(kPlayer);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1], std::make_pair(710, cleared));
  EXPECT_EQ(fishes->get_fish_count(), 0);
  EXPECT_EQ(events->unsubscribe(fish_mgr::kEventFishLeft, handle), 0);
}

TEST_F(SceneFishTest, DestroyedFishReportToTheirRoomAndTheLogDatabase) {
  logic_room& room = *lobby->get_room(kRoom);
  auto crab = GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>();
  ASSERT_TRUE(crab);
  const int64_t crab_before = crab->getRoomIncomeStat(kRoom) ? crab->getRoomIncomeStat(kRoom)->income : 0;

  struct Hit {
    int32_t kind, hits, rate, income;
    int64_t outlay;
  } hits[] = {{5, 3, 20, 60, 30}, {5, 1, 0, 0, 10}, {1000, 2, 12, 70, 20}, {801, 1, 0, 0, 10}, {801, 1, 5, 500, 10}};
  for (const Hit& h : hits) {
    fish_ptr fish = fishes->create_fish(request(h.kind));
    ASSERT_TRUE(fish) << h.kind;
    for (int i = 0; i < h.hits; ++i) fish->add_hit();
    fish->set_last_rate(h.rate);
    fish->add_income(h.income);
    fish->add_outlay(h.outlay);
    fishes->remove_fish(fish->get_id());
    EXPECT_TRUE(fish->get_scene()) << "still held here";
  }  // each fish reports as its last holder lets go

  ASSERT_NE(crab->getRoomIncomeStat(kRoom), nullptr);
  EXPECT_EQ(crab->getRoomIncomeStat(kRoom)->income, crab_before + 70) << "kind 1000 in room 3";

  room.write_fish_stats();
  struct Expect {
    int32_t kind;
    double hitcount, deadcount, income, outlay;
  } expected[] = {{5, 4, 1, 60, 40}, {1000, 2, 1, 70, 20}, {801, 2, 1, 500, 20}};
  for (const Expect& e : expected) {
    const auto docs = world.log_docs(tbl_AllFishLog, bson_doc().add("fishid", e.kind).add("roomid", kRoom));
    ASSERT_EQ(docs.size(), 1u) << e.kind;
    EXPECT_EQ(number_of(docs[0], "hitcount"), e.hitcount) << e.kind;
    EXPECT_EQ(number_of(docs[0], "deadcount"), e.deadcount) << e.kind;
    EXPECT_EQ(number_of(docs[0], "totalincome"), e.income) << e.kind;
    EXPECT_EQ(number_of(docs[0], "totaloutlay"), e.outlay) << e.kind;
  }

  const auto sharks = world.log_docs(tbl_pumpSharkRoomOutlay);
  ASSERT_EQ(sharks.size(), 1u) << "only the shark with income writes its record";
  EXPECT_EQ(number_of(sharks[0], "fishid"), 801.0);
  EXPECT_EQ(number_of(sharks[0], "income"), 500.0);
}

}  // namespace scene_fish_test
}  // namespace seating_test
