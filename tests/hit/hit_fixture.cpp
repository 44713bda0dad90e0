/*
 * Builds a fresh lobby for each test on a module world shared by the suite, seats one player in it
 * and runs hit decisions for that player. SetUp leaves the player empty; seat fills player and
 * room_id, which the scene, fish, bullet and attempt helpers depend on, so it has to come first. A
 * shot then goes from make_bullet and make_fish into attempt, which packs both into a context for
 * algorithm 0, and kills repeats that with a seeded generator.
 */
#include "hit_fixture.h"

#include <boost/make_shared.hpp>

#include <cstdlib>

#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "services.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "host/host_records.h"

namespace hit_test {

namespace {
constexpr int32_t kLongRoute = 1;  // 30 s
constexpr int32_t kAttrCreateTime = 37;
}  // namespace

// Runs before the first fixture object exists, so the table path reaches the world ahead of the
// get() without arguments that initialises the world member.
void HitTest::SetUpTestSuite() { module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/hit/"); }

void HitTest::SetUp() {
  for (const std::string* collection : {&tbl_brinemor_table, &tbl_brinemor_player, &tbl_brinemor_room})
    world.clear_game(*collection);
  host.clear_records();
  lobby = std::make_unique<logic_lobby>();
  lobby->set_table_factory(logic_table::factory());
  lobby->init(100, world.engine());
  fish_space::hit_trace::set_enabled(false);
  // Comes last, so that a test does not see what the lobby logged while starting.
  world.log().clear();
}

void HitTest::TearDown() {
  fish_space::hit_trace::set_enabled(false);
  player.reset();
  lobby.reset();
}

void HitTest::seat(int room, const seat_setup& setup) {
  host_player = boost::make_shared<host::host_player>(kPlayerId, "hitter");
  host_player->set_attribute(host::attr_gold, 1000000);
  host_player->set_attribute(host::attr_vip, setup.vip);
  host_player->set_attribute(host::attr_diamond, 10);
  host_player->set_attribute(host::attr_turret_level, 3);
  host_player->set_attribute(host::attr_player_level, setup.player_level);
  host_player->set_attribute(kAttrCreateTime, setup.create_time);
  host.add_player(host_player);
  ASSERT_TRUE(lobby->player_enter(host_player));
  ASSERT_EQ(lobby->join_room(static_cast<int32_t>(kPlayerId), room, 1), 1);
  room_id = room;
  player = lobby->find_player(kPlayerId);
  ASSERT_TRUE(player);
}

logic_room& HitTest::room() const { return *lobby->get_room(room_id); }

logic_scene& HitTest::scene() const {
  // The unchecked cast holds because SetUp installs logic_table's own factory; key 1 is the table
  // that seat joins.
  return *static_cast<logic_table&>(*room().get_tables().at(1)).get_scene();
}

fish_space::fish_ptr HitTest::make_fish(int32_t kind) {
  fish_space::fish_create_info info;
  info.kind_id = kind;
  info.route_id = kLongRoute;
  fish_space::fish_ptr fish = scene().get_fish_mgr()->create_fish(info);
  EXPECT_TRUE(fish) << kind;
  return fish;
}

boost::shared_ptr<fish_space::logic_bullet> HitTest::make_bullet(int32_t type, int32_t rate, int32_t ref_item) {
  auto bullet = player->get_turret_mgr()->createBullet(next_bullet++, type, rate);
  EXPECT_TRUE(bullet);
  if (bullet) bullet->set_ref_item_id(ref_item);
  return bullet;
}

bool HitTest::attempt(const boost::shared_ptr<fish_space::logic_bullet>& bullet, const fish_space::fish_ptr& fish,
                      int32_t* state) {
  fish_space::HitFishContext c;
  c.player = player.get();
  c.bullet = bullet.get();
  c.scene = &scene();
  c.fish = fish.get();
  c.state = state;
  fish_space::HitAlgBase* alg = fish_space::HitAlgMgr::instance().getAlg(0);
  EXPECT_NE(alg, nullptr);
  return alg && alg->hitFish(&c);
}

int HitTest::kills(const boost::shared_ptr<fish_space::logic_bullet>& bullet, const fish_space::fish_ptr& fish, int n,
                   unsigned seed) {
  // Reseeding the shared generator makes the count independent of the draws made by earlier calls
  // and tests.
  enable_random<mt19937>::get_instance()->get_engine().seed(seed);
  int killed = 0;
  for (int i = 0; i < n; ++i) killed += attempt(bullet, fish) ? 1 : 0;
  return killed;
}

void HitTest::give_item(int32_t item_id, int32_t count) {
  ASSERT_EQ(player->get_item_bag()->add_item(item_id, count, 0, ""), fish_space::logic_item_bag::kAddDone) << item_id;
}

int64_t HitTest::last_traced_rate() const {
  const auto& lines = world.log().info_lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find("最终命中:") == std::string::npos && it->find("修正后 ") == std::string::npos) continue;
    // The rate is the run of digits that ends the line: in one ending with "最终命中:110000" the colon
    // is the last non-digit, and the number starts one past it. A matching line without trailing
    // digits reads as 0.
    const std::size_t digits = it->find_last_not_of("0123456789");
    return std::strtoll(it->c_str() + digits + 1, nullptr, 10);
  }
  ADD_FAILURE() << "no rate traced";
  return -1;
}

}  // namespace hit_test
