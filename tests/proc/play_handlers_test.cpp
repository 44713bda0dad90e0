// The play handlers through the registry at real tables: the shot and its broadcast, the
// hit steps around the scene, the rate, power and room-rate answers, the gold sync, the
// scene with the starter gift and the player's buffs, and every handler's refusals.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "play_fixture.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace play_test {
namespace play_handlers_test {

using fish_protocols::packetl2c_bc_manual_fire;
using proc_test::replies;
using proc_test::request;

// The same as the default rate of shot(), so a plain shot costs 10 gold and leaves 9990 of the
// 10000 a player is seated with.
constexpr int32_t kRate = 10;

int64_t gold_of(const fish_space::logic_player& p) { return p.get_gold(); }

template <class M>
boost::shared_ptr<M> make() {
  return boost::make_shared<M>();
}

// No test here creates fish 77. What they check is what becomes of the bullet and whether the shot
// is accounted.
boost::shared_ptr<fish_protocols::packetc2l_hit_fish> hit(int32_t bullet_id, int32_t fish_id = 77) {
  auto msg = make<fish_protocols::packetc2l_hit_fish>();
  msg->set_bullet_id(bullet_id);
  msg->set_fish_id(fish_id);
  return msg;
}

boost::shared_ptr<fish_protocols::packetc2l_hit_fishs> hits(int32_t bullet_id) {
  auto msg = make<fish_protocols::packetc2l_hit_fishs>();
  msg->set_bullet_id(bullet_id);
  msg->set_hit_type(1);
  msg->add_fish_ids(77);
  msg->add_fish_ids(78);
  return msg;
}

TEST_F(PlayTest, AShotIsBroadcastToEverySeatWithItsCostAndExperience) {
  auto shooter = seat(1001);
  seat(1002);
  auto p = player(1001);
  // Both players are seated by now, so the queue and the host's batches start empty for the one
  // shot below.
  table(kPlayRoom, 1).flush_msgs();
  host.clear_records();

  EXPECT_TRUE(request(shooter, shot(5)));
  const auto fired = queued<packetl2c_bc_manual_fire>(kPlayRoom);
  ASSERT_EQ(fired.size(), 1u);
  const packetl2c_bc_manual_fire& f = fired[0];
  EXPECT_EQ(f.bullet_id(), 5);
  EXPECT_EQ(f.player_id(), 1001);
  EXPECT_EQ(f.bullet_angle(), 45);
  EXPECT_EQ(f.result(), 1);
  EXPECT_EQ(f.bulletrate(), kRate);
  EXPECT_EQ(f.bulletpower(), 1);
  // The packet carries the gold after the cost: 10000 - 10. The experience below grows by the same
  // 10, since this room has ExpGet 1.
  EXPECT_EQ(f.gold(), 9990);
  EXPECT_EQ(f.exparam().fishid(), 0);
  EXPECT_EQ(f.exparam().refitemid(), 0);
  EXPECT_EQ(f.curexp(), 10);
  // The shot named neither a type nor violence, and the broadcast leaves both fields unset instead
  // of sending a zero or false.
  EXPECT_FALSE(f.has_bullet_type());
  EXPECT_FALSE(f.has_is_violent());
  EXPECT_EQ(events(38), (std::vector<std::vector<int>>{{kRate}}));
  EXPECT_TRUE(p->get_turret_mgr()->findBullet(5));
  EXPECT_TRUE(shooter->changes().empty()) << "the shot's cost waits in the cache";

  table(kPlayRoom, 1).flush_msgs();
  // The queue goes out as a single batch addressed to both seats, the shooter's included, so the
  // shooter learns the result from the same packet as the others.
  ASSERT_EQ(host.table_batches().size(), 1u);
  const auto& [ids, packets] = host.table_batches()[0];
  EXPECT_EQ(ids, (std::vector<int32_t>{1001, 1002}));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].packet_id, fish_protocols::e_mst_l2c_bc_manual_fire);
}

// A refused shot is still queued for the table, with the refusal code in result and the gold and
// experience the player had before. Each case gets its own player, so nothing carries over from
// one to the next.
TEST_F(PlayTest, ARefusedShotTellsTheTableItsCodeAndChangesNothing) {
  struct Case {
    const char* name;
    boost::shared_ptr<fish_protocols::packetc2l_manual_fire> msg;
    int32_t result;
  };
  // The player's bag has no kBagItem, and this refusal has a code of its own, 86, where the other
  // cases give 2.
  auto item_shot = shot(5);
  item_shot->mutable_exparam()->set_refitemid(kBagItem);
  auto type_2 = shot(5);
  type_2->set_bullet_type(2);
  // A shot has to repeat the room rate and power in force, both 1 for a player just seated. Rate
  // 200 fails because turret level 4 opens rates up to 100.
  const Case cases[] = {
      {"room rate 2 against the player's 1", shot(5, kRate, 2), 2},
      {"power 2 against the player's 1", shot(5, kRate, 1, 2), 2},
      {"a missing item", item_shot, 86},
      {"bullet type 2", type_2, 2},
      {"a rate above the player's highest", shot(5, 200), 2},
      {"rate 0", shot(5, 0), 2},
      {"rate -10", shot(5, -10), 2},
  };
  int64_t id = 1100;
  for (const Case& c : cases) {
    auto host_player = seat(++id);
    auto p = player(id);
    // Read before the request, so that the check compares with what the player had and does not
    // assume zero.
    const long long exp = p->Exp().get();
    EXPECT_TRUE(request(host_player, c.msg)) << c.name;
    const auto fired = queued<packetl2c_bc_manual_fire>(kPlayRoom);
    ASSERT_EQ(fired.size(), 1u) << c.name;
    EXPECT_EQ(fired[0].result(), c.result) << c.name;
    EXPECT_EQ(fired[0].gold(), 10000) << c.name;
    EXPECT_EQ(fired[0].curexp(), exp) << c.name << ": no experience";
    EXPECT_EQ(gold_of(*p), 10000) << c.name;
    EXPECT_TRUE(p->get_turret_mgr()->isBulletEmpty()) << c.name;
    EXPECT_TRUE(host_player->changes().empty()) << c.name;
    // The player gets up so that the next case's player does not share the table.
    p->leave_table(false);
  }
}

TEST_F(PlayTest, AMultiViolentShotWithTripleViolenceGivesNineTimesTheExperience) {
  auto host_player = seat(1001);
  auto p = player(1001);
  // The room rate has to be in force before the shot names 2, or the shot would be refused with
  // code 2.
  ASSERT_EQ(p->change_room_rate(2), 1);
  give_triple_violence(*p);
  // Drops whatever the preparation queued, so that the shot's packet is the one counted below.
  table(kPlayRoom, 1).flush_msgs();
  auto msg = shot(5, kRate, 2);
  msg->set_is_multi(true);
  msg->set_is_violent(true);
  EXPECT_TRUE(request(host_player, msg));
  const auto fired = queued<packetl2c_bc_manual_fire>(kPlayRoom);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].result(), 1);
  EXPECT_TRUE(fired[0].is_violent());
  // The broadcast rate takes in the room rate alone: 10 x 2 = 20. The threefold multi shot and the
  // threefold violence show in the experience and the cost, 20 x 3 x 3 = 180, which leaves 9820
  // gold.
  EXPECT_EQ(fired[0].bulletrate(), 20);
  EXPECT_EQ(fired[0].curexp(), 180);
  EXPECT_EQ(gold_of(*p), 10000 - 10 * 3 * 3 * 2);
}

TEST_F(PlayTest, ARobotShotWithoutRoomRateOrPowerFiresAtOne) {
  auto host_player = seat(1001);
  // Built by hand because shot() always sets a room rate and a power. With both absent the shot is
  // accepted and costs 10, so each counts as 1 and is not refused as a mismatch.
  auto msg = make<fish_protocols::packetc2l_manual_fire>();
  msg->set_bullet_id(9);
  msg->set_bullet_rate(kRate);
  EXPECT_TRUE(request(host_player, msg));
  const auto fired = queued<packetl2c_bc_manual_fire>(kPlayRoom);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].result(), 1);
  EXPECT_EQ(fired[0].bulletpower(), 1);
  EXPECT_EQ(gold_of(*player(1001)), 10000 - kRate);
}

// A single hit closes an ordinary bullet: the bullet goes and the proxy's onBulletUsed runs once.
// A repeat finds no bullet and accounts nothing, so one shot cannot be settled twice.
TEST_F(PlayTest, AHitLeavesTheSceneTheBulletThenRemovesAnOrdinaryOneOnce) {
  auto host_player = seat(1001);
  auto p = player(1001);
  counting_proxy& shots = count_shots(1001);
  const auto turrets = p->get_turret_mgr();
  ASSERT_TRUE(request(host_player, shot(5)));
  ASSERT_TRUE(turrets->findBullet(5));

  EXPECT_TRUE(request(host_player, hit(5)));
  EXPECT_FALSE(turrets->findBullet(5));
  EXPECT_EQ(shots.used, 1);
  EXPECT_TRUE(request(host_player, hit(5)));
  EXPECT_EQ(shots.used, 1) << "a second hit is ignored";

  // Bullets that stay for further hits, and a bullet id that is not live.
  ASSERT_TRUE(turrets->createBullet(30, fish_space::logic_bullet::kDrill, kRate));
  // These bullets are put straight into the turret manager, so no gold is paid for them. The score
  // cap makes an ordinary bullet stay after a hit, as the drill does by its type.
  const auto capped = turrets->createBullet(31, fish_space::logic_bullet::kOrdinary, kRate);
  ASSERT_TRUE(capped);
  capped->set_score_cap(500);
  // The count stays at the 1 of bullet 5 throughout: 30 and 31 are not finished by a hit, and 99
  // is not live.
  for (int32_t id : {30, 31, 99}) {
    EXPECT_TRUE(request(host_player, hit(id))) << id;
    EXPECT_EQ(shots.used, 1) << id;
  }
  EXPECT_TRUE(turrets->findBullet(30));
  EXPECT_TRUE(turrets->findBullet(31));
}

TEST_F(PlayTest, AMultiFishHitAccountsOnlyAShotThatWasFired) {
  struct Case {
    const char* name;
    int32_t bullet_id;
    bool fire_it;
    int used;
  };
  // Id 0 is the exception to the rule in the test's name: its hit is accounted once though no shot
  // with that id was fired and no bullet is found under it afterwards.
  const Case cases[] = {
      {"a live bullet", 7, true, 1},
      {"an id never fired", 99, false, 0},
      {"the capped bullet, id 0", 0, false, 1},
  };
  int64_t id = 1200;
  for (const Case& c : cases) {
    auto host_player = seat(++id);
    // Each case's player gets a new proxy, so used starts from 0 and is compared with that case
    // alone.
    counting_proxy& shots = count_shots(id);
    const auto turrets = player(id)->get_turret_mgr();
    if (c.fire_it) {
      ASSERT_TRUE(request(host_player, shot(c.bullet_id))) << c.name;
    }
    EXPECT_TRUE(request(host_player, hits(c.bullet_id))) << c.name;
    EXPECT_EQ(shots.used, c.used) << c.name;
    EXPECT_FALSE(turrets->findBullet(c.bullet_id)) << c.name;
    player(id)->leave_table(false);
  }

  // Away from a table the bullet stays and nothing is accounted.
  auto away = seat(1300, 0);
  counting_proxy& shots = count_shots(1300);
  const auto turrets = player(1300)->get_turret_mgr();
  // Created directly, because a shot requested away from a table leaves no bullet behind.
  ASSERT_TRUE(turrets->createBullet(8, fish_space::logic_bullet::kOrdinary, kRate));
  EXPECT_TRUE(request(away, hits(8)));
  EXPECT_EQ(shots.used, 0);
  EXPECT_TRUE(turrets->findBullet(8));
}

// Bullet ids belong to the player who fired. The shooter owns 6 and names 5, which is live only in
// the other player's turret manager, so both kinds of hit must pass it by and leave 6 alone as
// well.
TEST_F(PlayTest, OneHitRemovesNoOtherPlayersBullet) {
  auto shooter = seat(1001);
  auto other = seat(1002);
  ASSERT_TRUE(request(other, shot(5)));
  ASSERT_TRUE(request(shooter, shot(6)));
  counting_proxy& shots = count_shots(1001);
  EXPECT_TRUE(request(shooter, hit(5)));
  EXPECT_TRUE(request(shooter, hits(5)));
  EXPECT_TRUE(player(1002)->get_turret_mgr()->findBullet(5));
  EXPECT_TRUE(player(1001)->get_turret_mgr()->findBullet(6));
  EXPECT_EQ(shots.used, 0);
}

// Both requests answer with a result and the value now in force, which after a refusal is the old
// one: asking for room rate 128 gives {2, 1}. Result 1 means taken, 13 a VIP level too low for the
// power, and 2 any other refusal in these cases.
TEST_F(PlayTest, RoomRateAndPowerAnswerTheResultAndTheValueInForce) {
  enum Kind { room_rate, power };
  struct Case {
    const char* name;
    Kind kind;
    int room;
    int32_t vip;
    int32_t value;
    int32_t result, in_force;
  };
  // The values sit on the edges. Room rates run from 1 to 127, and 128 would turn negative in a
  // signed byte. Power 258 would become a valid 2 if cut to eight bits (258 - 256), and VIP 9
  // rules out a refusal for the VIP level. In room 4 the VIP level is judged before the room:
  // power 2 at VIP 2 gives 13 there, while power 1 gives 2.
  const Case cases[] = {
      {"room rate 5", room_rate, kPlayRoom, 0, 5, 1, 5},
      {"room rate 127", room_rate, kPlayRoom, 0, 127, 1, 127},
      {"room rate 0", room_rate, kPlayRoom, 0, 0, 2, 1},
      {"room rate -1", room_rate, kPlayRoom, 0, -1, 2, 1},
      {"room rate 128", room_rate, kPlayRoom, 0, 128, 2, 1},
      {"room rate in room 4", room_rate, kFixedRoom, 0, 5, 2, 1},
      {"room rate unseated", room_rate, 0, 0, 5, 2, 1},
      {"power 2 at VIP 2", power, kPlayRoom, 2, 2, 13, 1},
      {"power 2 at VIP 3", power, kPlayRoom, 3, 2, 1, 2},
      {"power 3 at VIP 4", power, kPlayRoom, 4, 3, 13, 1},
      {"power 3 at VIP 5", power, kPlayRoom, 5, 3, 1, 3},
      {"power 2 at VIP 2 in room 4", power, kFixedRoom, 2, 2, 13, 1},
      {"power 1 in room 4", power, kFixedRoom, 0, 1, 2, 1},
      {"power 0", power, kPlayRoom, 9, 0, 2, 1},
      {"power 4", power, kPlayRoom, 9, 4, 2, 1},
      {"power 258", power, kPlayRoom, 9, 258, 2, 1},
      {"power unseated", power, 0, 9, 2, 2, 1},
  };
  int64_t id = 1400;
  for (const Case& c : cases) {
    auto host_player = seat(++id, c.room, 10000, c.vip);
    if (c.kind == room_rate) {
      auto msg = make<fish_protocols::packetc2l_change_room_rate>();
      msg->set_rate(c.value);
      EXPECT_TRUE(request(host_player, msg)) << c.name;
      // Each case has a new host player, so exactly one answer is expected and none is left from
      // the case before.
      const auto got = replies<fish_protocols::packetl2c_change_room_rate_result>(*host_player);
      ASSERT_EQ(got.size(), 1u) << c.name;
      EXPECT_EQ(got[0].result(), c.result) << c.name;
      EXPECT_EQ(got[0].rate(), c.in_force) << c.name;
    } else {
      auto msg = make<fish_protocols::packetc2l_change_bullet_power>();
      msg->set_rate(c.value);
      EXPECT_TRUE(request(host_player, msg)) << c.name;
      const auto got = replies<fish_protocols::packetl2c_change_bullet_power_result>(*host_player);
      ASSERT_EQ(got.size(), 1u) << c.name;
      EXPECT_EQ(got[0].result(), c.result) << c.name;
      EXPECT_EQ(got[0].rate(), c.in_force) << c.name;
    }
    // The unseated cases have no table to leave.
    if (c.room != 0) player(id)->leave_table(false);
  }
}

TEST_F(PlayTest, ARoomRateTakenPricesTheNextShot) {
  auto host_player = seat(1001);
  auto msg = make<fish_protocols::packetc2l_change_room_rate>();
  msg->set_rate(3);
  ASSERT_TRUE(request(host_player, msg));
  // The shot names room rate 3, the value just taken. It is then priced at 10 x 3 = 30, in the
  // broadcast as well as in the gold.
  EXPECT_TRUE(request(host_player, shot(5, kRate, 3)));
  const auto fired = queued<packetl2c_bc_manual_fire>(kPlayRoom);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].result(), 1);
  EXPECT_EQ(fired[0].bulletrate(), 30);
  EXPECT_EQ(gold_of(*player(1001)), 10000 - 30);
}

// One player goes through all the cases, so the order counts: after 100 is taken, each refused
// value must leave 100 in force until 5 replaces it.
TEST_F(PlayTest, ACannonRateTheRoomAndLevelAllowIsAnnouncedAnyOtherIsIgnored) {
  struct Case {
    int32_t rate;
    bool taken;
  };
  // 100 is the highest rate turret level 4 opens, so 101 and 1000 fail. 5 is taken although the
  // room's RateList names only 1, 10 and 100.
  const Case cases[] = {{100, true}, {1000, false}, {0, false}, {-1, false}, {101, false}, {5, true}};
  auto host_player = seat(1001);
  for (const Case& c : cases) {
    const int before = player(1001)->get_turret_rate();
    auto msg = make<fish_protocols::packetc2l_change_rate>();
    msg->set_turret_rate(c.rate);
    EXPECT_TRUE(request(host_player, msg)) << c.rate;
    const auto told = queued<fish_protocols::packetl2c_bc_change_rate>(kPlayRoom);
    if (c.taken) {
      ASSERT_EQ(told.size(), 1u) << c.rate;
      EXPECT_EQ(player(1001)->get_turret_rate(), c.rate);
      // The event carries the player, the room and the new rate, and is fired only for a rate that
      // was taken.
      EXPECT_EQ(events(16), (std::vector<std::vector<int>>{{1001, kPlayRoom, c.rate}}));
    } else {
      EXPECT_TRUE(told.empty()) << c.rate;
      EXPECT_EQ(player(1001)->get_turret_rate(), before) << c.rate;
      EXPECT_TRUE(events(16).empty()) << c.rate;
    }
    // Taken or refused, the player gets no packet directly; a change is told through the table's
    // queue alone.
    EXPECT_TRUE(sent_since_seat(*host_player).empty()) << c.rate;
    // Empties the queue, the packet mark, the host records and the events, so that the next case
    // counts from nothing.
    table(kPlayRoom, 1).flush_msgs();
    mark_sent(*host_player);
    host.clear_records();
    clear_events();
  }
}

TEST_F(PlayTest, AGoldSyncSendsThePendingGoldOnceAndOnlyAtATable) {
  auto host_player = seat(1001);
  auto p = player(1001);
  // With notify false the two changes move the player's gold but are held back from the host, as
  // the empty change list below confirms.
  ASSERT_TRUE(p->change_gold(-100, 11, false));
  ASSERT_TRUE(p->change_gold(250, 30, false));
  ASSERT_TRUE(host_player->changes().empty());
  auto sync = make<fish_protocols::packetc2l_sync_gold>();
  EXPECT_TRUE(request(host_player, sync));
  // The two changes reach the host as one sum, -100 + 250 = 150, under reason 11, which is the
  // first change's reason and not the second's.
  EXPECT_EQ(host_player->changes(), (std::vector<host::host_change>{{"change_gold", 150, 11}}));
  // Nothing is pending after the first sync, so the host's list stays at one entry.
  EXPECT_TRUE(request(host_player, sync));
  EXPECT_EQ(host_player->changes().size(), 1u);

  // Without a table the sync is answered but the pending -100 is not sent.
  auto away = seat(1002, 0);
  ASSERT_TRUE(player(1002)->change_gold(-100, 11, false));
  EXPECT_TRUE(request(away, sync));
  EXPECT_TRUE(away->changes().empty());
}

TEST_F(PlayTest, TheSceneComesAfterTheStarterGiftWhichIsGivenOnce) {
  struct Case {
    const char* name;
    int room;
    int64_t created;
    bool gift;
  };
  // The gift needs both the medium room and a creation time of at least 1598925600: one second
  // less, or another room, gives the scene alone.
  const Case cases[] = {
      {"medium room, created 1598925600", kMediumRoom, 1598925600, true},
      {"medium room, created 1598925599", kMediumRoom, 1598925599, false},
      {"another room", kPlayRoom, 1598925600, false},
  };
  int64_t id = 1500;
  for (const Case& c : cases) {
    auto host_player = seat(++id, c.room, 10000, 0, c.created);
    auto p = player(id);
    auto ask = make<fish_protocols::packetc2l_get_scene_info>();
    EXPECT_TRUE(request(host_player, ask)) << c.name;
    const std::vector<int32_t> ids = sent_since_seat(*host_player);
    if (c.gift) {
      // The gift's item packet, 16219, has to go out before the scene, 15100.
      EXPECT_EQ(ids, (std::vector<int32_t>{16219, 15100})) << c.name;
      const auto gift = replies<fish_protocols::packetl2c_send_item>(*host_player);
      ASSERT_EQ(gift.size(), 1u);
      EXPECT_EQ(gift[0].playerid(), id);
      std::vector<std::pair<int32_t, int32_t>> items;
      for (const auto& item : gift[0].items()) items.emplace_back(item.item_id(), item.item_count());
      EXPECT_EQ(items, (std::vector<std::pair<int32_t, int32_t>>{{18, 5}, {19, 5}, {20, 5}, {21, 5}, {52, 1}}));
      for (const auto& [item, count] : items) EXPECT_EQ(p->get_item_count(item), count) << item;
      // Bit 0x8000 of the player's check map records that the gift was given. The second request
      // below finds it set and sends no gift.
      EXPECT_NE(p->NewPlayerCheckMap().get() & 0x8000, 0);
    } else {
      EXPECT_EQ(ids, (std::vector<int32_t>{15100})) << c.name;
      EXPECT_EQ(p->NewPlayerCheckMap().get() & 0x8000, 0) << c.name;
      EXPECT_EQ(p->get_item_count(18), 0) << c.name;
    }
    const auto scene = replies<fish_protocols::packetl2c_get_scene_info_result>(*host_player);
    ASSERT_EQ(scene.size(), 1u) << c.name;
    EXPECT_EQ(scene[0].scene_info().roomid(), c.room) << c.name;
    EXPECT_EQ(scene[0].scene_info().seat_info_size(), 1) << c.name;
    EXPECT_EQ(scene[0].recvbenefittime(), 0) << c.name;
    EXPECT_EQ(scene[0].recvbenefitcount(), 0) << c.name;

    EXPECT_TRUE(request(host_player, ask)) << c.name;
    // The list runs from the seating on, so the second answer is appended to the first: {16219,
    // 15100} becomes {16219, 15100, 15100} in the gift case.
    std::vector<int32_t> again = ids;
    again.push_back(15100);
    EXPECT_EQ(sent_since_seat(*host_player), again) << c.name << ": the scene alone";
    p->leave_table(false);
  }
}

TEST_F(PlayTest, TheSceneListsTheActiveSkillsOneAndTwoOnly) {
  auto host_player = seat(1001);
  const auto turrets = player(1001)->get_turret_mgr();
  // A skill state holds the time it ends, while the scene tells the seconds left: now + 30 comes
  // back as 30.
  const int32_t now = static_cast<int32_t>(ToolHelper::get_instance()->getTime());
  ASSERT_TRUE(turrets->updateSkillState({2, now + 30, false}));
  // Skill 5 is just as active as skill 2, so its absence from the list comes from its id and not
  // from its time.
  ASSERT_TRUE(turrets->updateSkillState({5, now + 30, false}));
  EXPECT_TRUE(request(host_player, make<fish_protocols::packetc2l_get_scene_info>()));
  const auto scene = replies<fish_protocols::packetl2c_get_scene_info_result>(*host_player);
  ASSERT_EQ(scene.size(), 1u);
  ASSERT_EQ(scene[0].scene_info().selfbufflist_size(), 1);
  EXPECT_EQ(scene[0].scene_info().selfbufflist(0).buffid(), 2);
  EXPECT_EQ(scene[0].scene_info().selfbufflist(0).remaintime(), 30);
}

// The scene's request is a new player's guide step 10: recorded for a player registered
// today only, whether the registration is minutes or days past.
TEST_F(PlayTest, TheSceneRecordsTheGuideStepOfAPlayerRegisteredTodayOnly) {
  // This step's bit lies in the same check map as the starter gift's 0x8000, so the test masks it
  // out and leaves the other bits unjudged.
  constexpr long long kSceneStep = 0x80;
  const int64_t now = static_cast<int64_t>(ToolHelper::get_instance()->getTime());
  struct Case {
    const char* name;
    int64_t created;
    bool recorded;
  };
  // 25 hours ago falls on an earlier day at whatever hour the test runs, which a gap of a few
  // hours would not ensure.
  const Case cases[] = {
      {"registered now", now, true},
      {"registered 25 hours ago", now - 25 * 3600, false},
      {"registered three days ago", now - 3 * 24 * 3600, false},
  };
  int64_t id = 1700;
  for (const Case& c : cases) {
    auto host_player = seat(++id, kPlayRoom, 10000, 0, c.created);
    auto p = player(id);
    EXPECT_TRUE(request(host_player, make<fish_protocols::packetc2l_get_scene_info>())) << c.name;
    EXPECT_EQ((p->NewPlayerCheckMap().get() & kSceneStep) != 0, c.recorded) << c.name;
    p->leave_table(false);
  }
}

// Each of the nine requests from a player at no table: answered true; gold, items, host
// calls and the stored document unchanged; only room rate and power answer, {2, 1}.
TEST_F(PlayTest, EveryPlayRequestBeforeSittingChangesNothing) {
  auto host_player = seat(1001, 0);
  auto p = player(1001);
  // Taken after seat, so that what entering the lobby stores is already in the snapshot and only
  // the nine requests can make a difference.
  const auto doc_before = world.game_docs(tbl_brinemor_player);
  auto room_rate = make<fish_protocols::packetc2l_change_room_rate>();
  room_rate->set_rate(5);
  // This player has VIP 0, too low for power 2, yet the answer is 2 and not 13: having no table is
  // found before the VIP level is looked at.
  auto power = make<fish_protocols::packetc2l_change_bullet_power>();
  power->set_rate(2);
  auto rate = make<fish_protocols::packetc2l_change_rate>();
  rate->set_turret_rate(100);
  auto lock = make<fish_protocols::packetc2l_lock_fish>();
  lock->set_fish_id(3);
  // A braced list is evaluated from left to right, so the requests run in the order written and
  // the two answers below have a fixed order.
  const std::vector<bool> answers = {
      request(host_player, make<fish_protocols::packetc2l_get_scene_info>()),
      request(host_player, shot(5)),
      request(host_player, hit(5)),
      request(host_player, hits(5)),
      request(host_player, lock),
      request(host_player, rate),
      request(host_player, room_rate),
      request(host_player, power),
      request(host_player, make<fish_protocols::packetc2l_sync_gold>()),
  };
  EXPECT_EQ(answers, std::vector<bool>(9, true));
  // 16190 answers the room rate and 16235 the bullet power. The other seven requests send nothing.
  EXPECT_EQ(sent_since_seat(*host_player), (std::vector<int32_t>{16190, 16235}));
  EXPECT_EQ(replies<fish_protocols::packetl2c_change_room_rate_result>(*host_player)[0].result(), 2);
  EXPECT_EQ(replies<fish_protocols::packetl2c_change_room_rate_result>(*host_player)[0].rate(), 1);
  EXPECT_EQ(replies<fish_protocols::packetl2c_change_bullet_power_result>(*host_player)[0].result(), 2);
  EXPECT_EQ(replies<fish_protocols::packetl2c_change_bullet_power_result>(*host_player)[0].rate(), 1);
  EXPECT_EQ(gold_of(*p), 10000);
  EXPECT_TRUE(host_player->changes().empty());
  EXPECT_TRUE(p->get_turret_mgr()->isBulletEmpty());
  EXPECT_TRUE(events(38).empty());
  EXPECT_TRUE(host.table_batches().empty());
  EXPECT_EQ(world.game_docs(tbl_brinemor_player), doc_before);
}

// A host player whose logic_player is gone: every handler answers true and sends nothing.
TEST_F(PlayTest, ARequestForAPlayerWhoLeftIsIgnored) {
  auto host_player = seat(1001);
  // The lobby drops its player while the test still holds the host player, so a request can still
  // arrive in that player's name.
  lobby->player_leave(1001);
  ASSERT_FALSE(player(1001));
  // Moves the mark past anything sent while leaving, so that only answers to the three requests
  // would show.
  mark_sent(*host_player);
  EXPECT_TRUE(request(host_player, shot(5)));
  // This request is answered even for a player without a table, so silence here shows that a
  // missing player is treated differently from an unseated one.
  EXPECT_TRUE(request(host_player, make<fish_protocols::packetc2l_change_room_rate>()));
  EXPECT_TRUE(request(host_player, make<fish_protocols::packetc2l_get_scene_info>()));
  EXPECT_TRUE(sent_since_seat(*host_player).empty());
}

}  // namespace play_handlers_test
}  // namespace play_test
