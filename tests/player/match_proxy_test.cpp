// The mode proxies: the factory's kinds and flags; the arena record's settlement, day and
// week points, timed store and stay countdown; the freedom record's bullets as gold, its
// join bonus, best score and per-room records; the chip palace's chips and its store
// rule; the arena and freedom systems' shots; a failed store written again.
#include <boost/make_shared.hpp>

#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "match_fixture.h"
#include "store_faults.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace match_test {
namespace {

using fish_space::FishPlayerArenaMatchProxy;
using fish_space::FishPlayerChipPalaceProxy;
using fish_space::FishPlayerFreedomMatchProxy;
using fish_space::FishPlayerProxyBase;
using module_test::local_time;
using module_test::number_of;
using Arena = FishPlayerArenaMatchProxy;
using Freedom = FishPlayerFreedomMatchProxy;

// Finds records through the server-wide systems for tests that have an entered player. Tests of
// pure arithmetic build a record directly from its collection name instead.
class ProxyTest : public MatchTest {
 protected:
  boost::shared_ptr<Arena> arena_record(const entered& e) {
    auto sys = GlobalSysMgr::get_instance()->get_sys<ArenaMatchSys>();
    return sys->getPlayer(*e.player);
  }
  boost::shared_ptr<Freedom> freedom_record(const entered& e, int room) {
    auto sys = GlobalSysMgr::get_instance()->get_sys<FreedomMatchSys>();
    return sys->getPlayer(*e.player, room);
  }
  // This collection is keyed by player_id, whereas the chip palace test below queries playerId.
  bson_doc arena_doc(int id) { return stored(tbl_arenaMatchPlayer, bson_doc().add("player_id", id)); }
};

TEST_F(ProxyTest, FactoryKindsAndFlags) {
  // The id is above 32 bits on purpose: the proxy is expected to keep the low half, so 2^32 + 7
  // becomes 7.
  host::host_player host((int64_t{1} << 32) + 7, "p");
  struct Case {
    unsigned kind;
    bool made;
    bool can_lower_rate;
    bool allows_alms;
  } cases[] = {{0, true, true, true},  {1, true, true, true},   {2, true, true, true},
               {3, true, true, true},  {4, true, false, false}, {5, false, false, false}};
  for (const Case& c : cases) {
    auto proxy = FishPlayerProxyBase::createProxy(&host, c.kind, "arenaMatchPlayer");
    ASSERT_EQ(static_cast<bool>(proxy), c.made) << c.kind;
    // Kind 5 gives a null pointer, and there is nothing further to ask of it.
    if (!proxy) continue;
    EXPECT_EQ(proxy->get_kind(), c.kind);
    EXPECT_EQ(proxy->get_player_id(), 7);
    EXPECT_EQ(proxy->allows_alms(), c.allows_alms) << c.kind;
    EXPECT_EQ(proxy->can_lower_rate(), c.can_lower_rate) << c.kind;
  }
  entered e = enter(3000);
  auto plain = FishPlayerProxyBase::createProxy(e.host.get(), 2, "");
  // A plain proxy answers from the host's own gold: a shot is allowed (1) and the balance is the
  // 5000 set by enter().
  EXPECT_EQ(plain->checkFire(e.player.get(), true), 1);
  EXPECT_EQ(plain->getGold(e.player.get()), 5000);
  // Kind 5 yields null, so this leaves the player without a proxy. Mode gold then reads 0 and a
  // change is refused, with no null access.
  e.player->set_proxy(FishPlayerProxyBase::createProxy(e.host.get(), 5, ""));
  EXPECT_EQ(e.player->get_mode_gold(), 0);
  EXPECT_FALSE(e.player->change_gold_via_proxy(10, 5, false));
}

TEST_F(ProxyTest, ArenaSettlementByRateAndBuffs) {
  struct Case {
    const char* what;
    int viplv;
    int score;
    int total_rate;
    int fires;
    std::vector<std::pair<int, int>> buffs;  // set before the settlement
    int buff2;
    int buff4;
    int base;
    int bonus;
  } cases[] = {
      {"no shot: the VIP buff only, base the score, no bonus", 2, 500, 0, 0, {}, 10, 0, 500, 0},
      {"average 100 picks row 2", 0, 0, 1000, 10, {}, 0, 20, 0, 0},
      {"buffs 10, 5, 0, 20, 4 turn 1000 into 1390", 1, 1000, 1000, 10, {{1, 10}, {3, 0}, {5, 4}}, 5, 20, 1000, 390},
      {"7 with 10 % gains nothing", 0, 7, 100, 10, {{1, 5}}, 0, 5, 7, 0},
      {"no VIP row: no VIP buff", 9, 100, 0, 0, {}, 0, 0, 100, 0},
  };
  for (const Case& c : cases) {
    Arena record(tbl_arenaMatchPlayer);
    record.set_int(Arena::viplv, c.viplv);
    record.set_int(Arena::score, c.score);
    record.set_int(Arena::totalRate, c.total_rate);
    record.set_int(Arena::fireCount, c.fires);
    // Buffs 2 and 4 are left out of the cases' lists because calcSettleRate() works them out
    // itself.
    for (const auto& [id, rate] : c.buffs) record.buffs().addBuff(id, static_cast<uint16_t>(rate), 0);
    int base = -1;
    int bonus = -1;
    record.calcSettleRate(base, bonus);
    EXPECT_EQ(record.buffs().getBuffRate(2), c.buff2) << c.what;
    EXPECT_EQ(record.buffs().getBuffRate(4), c.buff4) << c.what;
    EXPECT_EQ(base, c.base) << c.what;
    EXPECT_EQ(bonus, c.bonus) << c.what;
    EXPECT_EQ(record.get_int(Arena::score), c.base + c.bonus) << c.what;
  }
  // The level 9 case finds no VIP row, which must be logged and must not stop the settlement.
  EXPECT_TRUE(world.log().has_error("M_VIPProfitCFG"));
}

TEST_F(ProxyTest, ArenaDayAndWeekPoints) {
  entered e = enter(3100);
  auto record = arena_record(e);
  ASSERT_TRUE(record);
  // The earlier days are entered by their midnight, counted back in steps of 86400 s from the held
  // clock.
  const time_t today = ToolHelper::get_instance()->getTodayZeroTime();
  (void)record->dayScores().updateBest(today - 86400, 250);
  (void)record->dayScores().updateBest(today - 2 * 86400, 100);
  (void)record->dayScores().updateBest(today - 3 * 86400, 50);
  // The second settlement has the lower score: 200 must not replace the 300 already reached today,
  // so both rounds expect the same points.
  for (int score : {300, 200}) {
    record->set_int(Arena::score, score);
    record->set_int(Arena::bulletCount, 4);
    record->settleWeekPoints();
    EXPECT_EQ(record->get_int(Arena::dayPoints), 300);
    // The 50 points of three days ago stay out of the sum.
    EXPECT_EQ(record->get_int(Arena::weekPoints), 300 + 250 + 100);
    // Settling uses up the score and the bullets, so the next match starts from zero.
    EXPECT_EQ(record->get_int(Arena::score), 0);
    EXPECT_EQ(record->get_int(Arena::bulletCount), 0);
  }
  const bson_doc doc = arena_doc(3100);
  EXPECT_EQ(number_of(doc, "dayPoints"), 300);
  EXPECT_EQ(number_of(doc, "weekPoints"), 650);
  const bson_doc days = doc.get("DayScoreCheck")->sub_doc();
  // Today and the three earlier days are all stored, including the one that did not count for the
  // week.
  EXPECT_EQ(days.elements().size(), 4u);
  EXPECT_EQ(doc.get("nickName")->utf8(), "p3100");
}

TEST_F(ProxyTest, ArenaTickStoresAtOnceThenEvery180Seconds) {
  entered e = enter(3200);
  auto record = arena_record(e);
  record->update(1.0, e.player.get());
  EXPECT_EQ(number_of(arena_doc(3200), "player_id"), 3200) << "the first tick stores";
  record->set_int(Arena::score, 40);
  record->update(100.0, e.player.get());
  // 100 + 80 uses up the 180 s exactly, but this tick does not store yet; the 1 s tick that
  // follows does. Unlike the lucky wheel's minute, the limit itself is not enough.
  record->update(80.0, e.player.get());
  EXPECT_EQ(number_of(arena_doc(3200), "score"), 0) << "180 s have not run out before this tick";
  record->update(1.0, e.player.get());
  EXPECT_EQ(number_of(arena_doc(3200), "score"), 40);
  // Drops the updates made by the ticks, so that the check below covers the last store alone.
  world.mongo().clear_commands();
  ASSERT_TRUE(record->store());
  EXPECT_TRUE(updates_with(tbl_arenaMatchPlayer).empty()) << "a store without changes writes nothing";
}

TEST_F(ProxyTest, ArenaStayCountdown) {
  entered e = enter(3300);
  auto record = arena_record(e);
  seat_table table(11);
  ASSERT_TRUE(e.player->enter_table(&table));
  // 0 means no limit rather than an expired one: 500 s pass and the player stays seated.
  record->setRemainTime(0);
  for (int i = 0; i < 5; ++i) record->update(100.0, e.player.get());
  EXPECT_TRUE(table.left.empty()) << "no limit running";
  record->setRemainTime(5);
  record->update(3.0, e.player.get());
  EXPECT_TRUE(table.left.empty());
  // 5 - 3 leaves 2 s, and another 3 s overruns them. The player is taken off the table and the
  // remaining time ends at 0, not at -1.
  record->update(3.0, e.player.get());
  EXPECT_EQ(table.left, std::vector<player_id_t>{3300});
  EXPECT_EQ(record->getRemainTime(), 0.0);
}

TEST_F(ProxyTest, AFailedStoreIsWrittenByTheNextOne) {
  int64_t id = 3400;
  for (const module_test::store_fault& fault : module_test::store_faults()) {
    SCOPED_TRACE(fault.name);
    // A new player for each fault, so a document stored in an earlier round cannot satisfy the
    // checks of this one.
    entered e = enter(++id);
    auto record = arena_record(e);
    record->set_int(Arena::score, 90);
    fault.begin(world.mongo());
    EXPECT_FALSE(record->store());
    // The fault ends before the collection is read, so the read itself is not affected.
    fault.end(world.mongo());
    EXPECT_TRUE(arena_doc(static_cast<int32_t>(id)).empty());
    // Nothing is set again in between: a failed store must keep its changes pending, or this one
    // would succeed without writing the 90.
    EXPECT_TRUE(record->store());
    EXPECT_EQ(number_of(arena_doc(static_cast<int32_t>(id)), "score"), 90);
  }
}

TEST_F(ProxyTest, ArenaShotsFromTheRecordsBullets) {
  entered e = enter(3500);
  auto sys = GlobalSysMgr::get_instance()->get_sys<ArenaMatchSys>();
  // Match 0 closes the arena and 1 opens it. checkFire() answers 1 for an allowed shot and 2 for a
  // refused one.
  sys->setCurMatch(0);
  auto record = arena_record(e);
  e.player->set_proxy(record);
  record->set_int(Arena::bulletCount, 2);
  record->set_int(Arena::score, 120);
  // A refusal must not take a bullet: both of the record's 2 bullets are still there for the two
  // shots allowed later.
  EXPECT_EQ(record->checkFire(e.player.get(), false), 2) << "the arena is closed";
  sys->setCurMatch(1);
  EXPECT_EQ(record->checkFire(e.player.get(), false), 1);
  // checkFire() takes the bullet, and on_bullet_used() then counts the shot and checks whether the
  // match is over.
  e.player->on_bullet_used();
  EXPECT_EQ(record->get_int(Arena::fireCount), 1);
  EXPECT_EQ(record->get_int(Arena::dayPoints), 0) << "a bullet is left";
  EXPECT_EQ(record->checkFire(e.player.get(), false), 1);
  EXPECT_EQ(record->checkFire(e.player.get(), false), 2) << "no bullet left";
  e.player->on_bullet_used();
  // With no bullets left the match settles by itself: the score of 120 becomes the day's points
  // and is stored at once, without a tick.
  EXPECT_EQ(record->get_int(Arena::dayPoints), 120) << "the last bullet closes the match";
  EXPECT_EQ(number_of(arena_doc(3500), "dayPoints"), 120);
  // The system is shared by the tests that follow, so the arena is closed again.
  sys->setCurMatch(0);
}

TEST_F(ProxyTest, FreedomBulletsAreTheModesGold) {
  entered e = enter(3600);
  seat_table table(12);
  ASSERT_TRUE(e.player->enter_table(&table));
  auto record = freedom_record(e, 12);
  e.player->set_proxy(record);
  record->set_int(Freedom::bulletCount, 37);
  EXPECT_EQ(e.player->get_mode_gold(), 37);
  EXPECT_FALSE(e.player->change_gold_via_proxy(-500, 11, false)) << "nothing is paid in match bullets";
  // A win is accepted, yet neither the player's gold nor the bullets change, as the next two
  // checks show.
  EXPECT_TRUE(e.player->change_gold_via_proxy(500, 11, false));
  EXPECT_EQ(e.player->get_gold(), 5000);
  EXPECT_EQ(record->get_int(Freedom::bulletCount), 37);
  record->set_int(Freedom::bulletCount, 1);
  // One bullet is too few for the violent shot, and the refusal leaves it in place for the normal
  // shot that follows.
  EXPECT_EQ(record->checkFire(e.player.get(), true), 2) << "a violent shot costs two";
  EXPECT_EQ(record->get_int(Freedom::bulletCount), 1);
  EXPECT_EQ(record->checkFire(e.player.get(), false), 1);
  EXPECT_EQ(record->get_int(Freedom::bulletCount), 0);
  EXPECT_FALSE(e.player->get_proxy()->can_lower_rate());

  record->set_int(Freedom::score, 80);
  // There is still time on the clock, so it is the missing bullets that end the match, not the
  // time.
  record->set_double(Freedom::leftSecond, 60.0);
  e.player->on_bullet_used();
  EXPECT_EQ(record->get_int(Freedom::rankScore), 80);
  // Closing the match also stops its clock and sends something to the host.
  EXPECT_EQ(record->get_double(Freedom::leftSecond), 0.0);
  ASSERT_FALSE(e.host->sent().empty());
}

TEST_F(ProxyTest, FreedomJoinBonusAndBestScore) {
  struct Case {
    int match;
    int buff;
    int score;
    int closes;
  } cases[] = {{1, 0, 500, 500}, {6, 10, 500, 550}, {15, 20, 500, 600}};
  for (const Case& c : cases) {
    Freedom record(tbl_freedomMatchPlayer);
    // beginMatch() is called without a player, since the join count is kept in the record.
    for (int i = 0; i < c.match; ++i) record.beginMatch(nullptr);
    EXPECT_EQ(record.buffs().getBuffRate(5), c.buff) << c.match;
    record.set_int(Freedom::score, c.score);
    int base = 0;
    int bonus = 0;
    record.calcSettleRate(base, bonus);
    EXPECT_EQ(record.get_int(Freedom::score), c.closes) << c.match;
  }
  Freedom record(tbl_freedomMatchPlayer);
  record.set_int(Freedom::rankScore, 600);
  // The rank score starts at 600: 400 leaves it alone and 700 replaces it, while the score is
  // reset in both cases.
  for (const auto& [score, best] : {std::pair{400, 600}, std::pair{700, 700}}) {
    record.set_int(Freedom::score, score);
    record.settlePoints();
    EXPECT_EQ(record.get_int(Freedom::rankScore), best) << score;
    EXPECT_EQ(record.get_int(Freedom::score), 0);
  }
}

TEST_F(ProxyTest, FreedomRecordsOfTwoRoomsAreStoredApart) {
  for (int room : {12, 13}) {
    Freedom record(tbl_freedomMatchPlayer);
    (void)record.load(3700, room);
    // The record was not made for an entered player, so the two fields that tell the documents
    // apart are set by hand.
    record.set_int(Freedom::player_id, 3700);
    record.set_int(Freedom::roomId, room);
    record.set_int(Freedom::rankScore, room * 10);
    ASSERT_TRUE(record.store());
  }
  for (int room : {12, 13}) {
    // A new object must take its rank score from the database: 120 for room 12 and 130 for room
    // 13.
    Freedom record(tbl_freedomMatchPlayer);
    ASSERT_TRUE(record.load(3700, room));
    EXPECT_EQ(record.get_int(Freedom::rankScore), room * 10);
  }
  // Two documents for one player prove that the second store did not overwrite the first.
  EXPECT_EQ(world.game_docs(tbl_freedomMatchPlayer).size(), 2u);
}

TEST_F(ProxyTest, ChipPalaceChipsAndItsStoreRule) {
  entered e = enter(3800);
  auto proxy = boost::static_pointer_cast<FishPlayerChipPalaceProxy>(
      FishPlayerProxyBase::createProxy(e.host.get(), FishPlayerProxyBase::kKindChipPalace, ""));
  e.player->set_proxy(proxy);
  EXPECT_EQ(e.player->get_mode_gold(), 1200);
  EXPECT_TRUE(e.player->change_gold_via_proxy(-50, 11, false));
  EXPECT_EQ(e.player->get_chip(), 1150);
  EXPECT_EQ(e.player->get_gold(), 5000);
  // The amount is 2^32 + 5. Its low 32 bits are 5, so 1150 chips become 1155.
  EXPECT_TRUE(e.player->change_gold_via_proxy((int64_t{1} << 32) + 5, 11, false));
  EXPECT_EQ(e.player->get_chip(), 1155) << "the low 32 bits";

  // Nothing is stored for this player yet, so load() reports false.
  EXPECT_FALSE(proxy->load(3800));
  proxy->set_text(FishPlayerChipPalaceProxy::nickName, "p3800");
  // Skipping the write still counts as success, so a true result does not prove that a document
  // exists.
  EXPECT_TRUE(proxy->store());
  EXPECT_TRUE(world.game_docs(tbl_brinemorChipPalacePlayer).empty()) << "no week chips: no record";
  proxy->set_int(FishPlayerChipPalaceProxy::weekChip, 30);
  ASSERT_TRUE(proxy->store());
  // Once a record exists a zero is written too; otherwise the stored 30 would remain.
  proxy->set_int(FishPlayerChipPalaceProxy::weekChip, 0);
  ASSERT_TRUE(proxy->store());
  const bson_doc doc = stored(tbl_brinemorChipPalacePlayer, bson_doc().add("playerId", 3800));
  // The name set before the skipped store arrives with the later one, so skipping does not lose
  // pending changes.
  EXPECT_EQ(number_of(doc, "weekChip"), 0);
  EXPECT_EQ(doc.get("nickName")->utf8(), "p3800");
}

}  // namespace
}  // namespace match_test
