// game_host on the shipped tables: a client plays in the senior room (room 3) with its
// turret raised to the room's top rate, and what the room stores of it on the way and at
// the host's stop; the client kills a companion and the monkey its group brings, hears
// both kills' table messages and sees the jackpot that its hits grew. A start on the default
// server settles yesterday's senior ranking once and keeps its mails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_monkey_palace.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "host/attribute_store.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"
#include "table_view.h"

namespace game_host_senior_test {

using host_test::raise_turret_to_top;
using host_test::eventually;
using host_test::ShippedHost;
using host_test::yesterday_ms;
using testsupport::GameClient;
using namespace std::chrono_literals;

// Passed to every stop of the host here. The tests expect stop to return 0 within it, and they
// read what the host stored at its stop only afterwards.
constexpr std::chrono::seconds kStopLimit{30};
constexpr int32_t kSeniorRoom = 3;
constexpr int32_t kTopRate = 1000;
// Ample for the first test: a shot at the top rate costs 1000 gold, so the 60 shots take 60,000 of
// it.
constexpr int64_t kStartGold = 2000000;
constexpr int64_t kStartDiamonds = 1000;  // pays the turret levels up to the top rate
constexpr int kLevelLimit = 40;
constexpr int kShots = 60;

// The stand-in's writes of the collection's documents (updates and inserts).
std::vector<std::string> writes_of(testsupport::MongoStandin& mongo, const std::string& collection) {
  // The result is grouped by command, all updates before all inserts, so its order is not the
  // order in which the host wrote.
  std::vector<std::string> found;
  for (const char* name : {"update", "insert"}) {
    for (const std::string& command : mongo.commands(name)) {
      // The quotes are part of the search, so a longer collection name that merely contains this
      // one does not match.
      if (command.find("\"" + collection + "\"") != std::string::npos) found.push_back(command);
    }
  }
  return found;
}

// The order matters: the top rate is requested only after the turret has been raised, and the
// stored writes are read only after the host has stopped, so that writes made during the stop are
// covered too.
TEST(GameHostSenior, PlayAtTheTopRateOfTheSeniorRoomStoresNoRecordWithoutScore) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=" + std::to_string(kStartDiamonds) + "\n"));
  constexpr int32_t kDiver = 631;
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "senior diver"), 1);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSeniorRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  host_test::table_view view{kDiver};
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->scene_info().roomid(), kSeniorRoom);
  // The scene answer is a snapshot. It seeds the view, and catch_up then applies the frames the
  // client passed over while it waited for answers.
  for (const auto& fish : scene->scene_info().fish_infos()) view.fish.push_back(fish.id());
  view.catch_up(diver);

  // The turret is raised level by level (each step paid with its row's item) as far as
  // it goes, then set to the top rate.
  ASSERT_NO_FATAL_FAILURE(raise_turret_to_top(diver, kLevelLimit));
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kTopRate);
  ASSERT_TRUE(diver.send_packet(rate));
  const auto told = diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kTopRate);

  // Shots at the top rate, each hitting the newest fish in sight.
  int shots = 0;
  // Bounds the whole loop, including the waits for fish. If it runs out first, the shot count
  // checked after the loop falls short and the test fails there.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The header has no step: the bullet id advances at the end of the body, so a round that only
  // waits for fish consumes neither an id nor a shot.
  for (int32_t bullet = 1; shots < kShots && std::chrono::steady_clock::now() < deadline;) {
    if (view.fish.empty()) {
      if (const auto created = diver.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(diver);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
    fire.set_bullet_rate(kTopRate);
    ASSERT_TRUE(diver.send_packet(fire));
    const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << bullet;
    ++shots;
    // Fish may have died while the shot's answer was awaited, so the view is refreshed before a
    // target is chosen. If no fish is left, the bullet is spent without a hit but still counts as
    // a shot.
    view.catch_up(diver);
    if (!view.fish.empty()) {
      fish_protocols::packetc2l_hit_fish hit;
      hit.set_bullet_id(bullet);
      hit.set_fish_id(view.fish.back());
      ASSERT_TRUE(diver.send_packet(hit));
      // Most hits need not kill, so a wait that ends without a death is no failure; it only paces
      // the loop.
      if (const auto died = diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
      view.catch_up(diver);
    }
    ++bullet;
  }
  EXPECT_EQ(shots, kShots);
  // Checked before the stop, so that a host that died during play is told apart from one that
  // fails to shut down properly.
  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  for (const std::string& write : writes_of(mongo, "brinemorAdvancedDailyPlayer")) {
    // A zero is followed by a comma when more fields come after it and by a brace when it is the
    // last field, so both forms are searched. Having no write at all also satisfies the loop.
    EXPECT_EQ(write.find("\"rankScore\": 0,"), std::string::npos) << write;
    EXPECT_EQ(write.find("\"rankScore\": 0}"), std::string::npos) << write;
  }
}


// What a client of the senior room saw since its last look: the fish that died and the
// two kill messages of any seat.
struct senior_view {
  // Holds the ids of single fish, not their kinds. The death message calls this id fish_id, while
  // in the scene's fish list fish_id is the kind and id is the single fish.
  std::set<int32_t> dead;
  std::map<int32_t, int32_t> killer;  // fish -> the player whose kill was told
  std::vector<fish_protocols::packetl2c_bc_table_kill_monkey_fish> companions;
  std::vector<fish_protocols::packetl2c_bc_table_kill_monkey> monkeys;
  // Index of the first skipped frame not yet looked at. It is kept between calls, so each frame is
  // counted once and a kill message is not added twice.
  std::size_t read = 0;

  void catch_up(const GameClient& client) {
    for (; read < client.skipped().size(); ++read) {
      const GameClient::frame& f = client.skipped()[read];
      if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
        fish_protocols::packetl2c_bc_fish_die died;
        // A death message that cannot be parsed is passed over, and the loop still moves on to the
        // next frame. The two kill messages below fail the test in that case.
        if (!died.ParseFromString(f.body)) continue;
        dead.insert(died.fish_id());
        killer[died.fish_id()] = died.kill_id();
      } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_table_kill_monkey_fish) {
        companions.emplace_back();
        EXPECT_TRUE(companions.back().ParseFromString(f.body));
      } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_table_kill_monkey) {
        monkeys.emplace_back();
        EXPECT_TRUE(monkeys.back().ParseFromString(f.body));
      }
    }
  }
};

// The test keeps its own gold balance from the first scene to the leave, and compares the points
// told at the table with the stored records after the host has stopped.
TEST(GameHostSenior, TheClientKillsACompanionAndTheMonkeyHearsBothAtTheTableAndTheRoomKeepsTheScores) {
  constexpr int32_t kDiver = 632;
  constexpr int64_t kGold = 20000000;
  constexpr int32_t kMonkey = 703;
  constexpr int64_t kJackpotPerHit = kTopRate;  // "Senior1" 100 %: the attempt's rate
  // The shipped draw rows: (kind, pictures) -> mult.
  const std::map<std::pair<int32_t, std::vector<int32_t>>, int64_t> mults = {
      {{27, {1, 2, 3}}, 20}, {{27, {2, 2, 2}}, 50}, {{27, {1, 1, 1}}, 100},
      {{28, {1, 2, 3}}, 30}, {{28, {3, 3, 3}}, 80}, {{28, {1, 1, 1}}, 150},
  };
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kGold) + "\nstart_diamonds=" + std::to_string(kStartDiamonds) + "\n"));
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "monkey diver"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSeniorRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_NO_FATAL_FAILURE(raise_turret_to_top(diver, kLevelLimit));
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kTopRate);
  ASSERT_TRUE(diver.send_packet(rate));
  const auto told = diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kTopRate);

  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
  // Callers must check the returned optional before reading it.
  auto scene_info = [&diver]() {
    EXPECT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
    return diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  };
  const auto first = scene_info();
  ASSERT_TRUE(first);
  // The expected balance, read after the turret has been paid for. Accepted shots lower it, the
  // client's own payouts raise it, and the leave answer must match it exactly. If the client's
  // seat is missing it stays 0 and the check below stops the test.
  int64_t gold = 0;
  for (const auto& seat : first->scene_info().seat_info()) {
    if (seat.player_id() == kDiver) gold = seat.player_gold();
  }
  ASSERT_GT(gold, 0);

  senior_view view;
  int32_t bullet = 1;
  std::map<int32_t, int> hits_at;  // fish -> the client's hits on it
  // Fires at fish of the kinds (the newest one the scene shows) until a kill message of
  // the kinds reaches the client (`done`) or the time is up; the number of hits.
  auto hunt = [&](const std::set<int32_t>& kinds, auto done, std::chrono::seconds limit) {
    int hits = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // The scene is asked anew for each target because the view knows fish only by id, and the
      // kind has to come from the scene.
      const auto info = scene_info();
      if (!info) return hits;
      std::optional<int32_t> target;
      for (const auto& fish : info->scene_info().fish_infos()) {
        // Compares the kind with the wanted kinds and the id with the known dead. A later match
        // overwrites an earlier one, so the last listed fish wins.
        if (kinds.count(fish.fish_id()) && !view.dead.count(fish.id())) target = fish.id();
      }
      if (!target) {
        (void)diver.wait_frame(fish_protocols::e_mst_l2c_bc_create_generator, 300ms);
        // Needed even without a target, since done() reads the view and another seat's kill may
        // have arrived during the wait.
        view.catch_up(diver);
        continue;
      }
      // At most 25 hits go to one target before the scene is read again, so a fish that left
      // without a death message cannot hold the hunt until its deadline.
      for (int i = 0; i < 25 && !view.dead.count(*target) && !done(); ++i) {
        fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
        fire.set_bullet_rate(kTopRate);
        EXPECT_TRUE(diver.send_packet(fire));
        const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
        // A missing answer or a refused shot ends the hunt early without charging the balance. The
        // caller's assertion on the kill message then reports the hits made so far.
        if (!fired || fired->result() != 1) return hits;
        gold -= kTopRate;
        fish_protocols::packetc2l_hit_fish hit;
        // The hit names the bullet just fired, and the increment gives the next shot a fresh id.
        // The counter lives outside the lambda, so the second hunt continues the numbering.
        hit.set_bullet_id(bullet++);
        hit.set_fish_id(*target);
        EXPECT_TRUE(diver.send_packet(hit));
        ++hits;
        // Counted when sent, without knowing whether the hit reached the fish; the jackpot check
        // later keeps only those that surely did.
        ++hits_at[*target];
        (void)diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 50ms);
        view.catch_up(diver);
      }
    }
    return hits;
  };

  // A companion: its draw's pictures and mult, or a share of the jackpot.
  const int64_t jackpot_before = first->scene_info().high_grade_jackpot();
  auto mine = [](const auto& list) {
    for (const auto& m : list) {
      if (m.playerid() == kDiver) return true;
    }
    return false;
  };
  // Only the client's own companion kill ends this hunt, as the draw and the stored points checked
  // below are its own. The monkey hunt further down ends at any seat's kill.
  const int companion_hits = hunt({27, 28}, [&] { return mine(view.companions); }, 120s);
  ASSERT_TRUE(mine(view.companions)) << companion_hits << " hits";
  int64_t shares = 0;
  int companion_points = 0;
  for (const auto& m : view.companions) {
    // Summed before the seat is checked, because every player's share leaves the same jackpot.
    shares += m.gainjackpot();
    const std::vector<int32_t> slots(m.slotarr().begin(), m.slotarr().end());
    if (m.playerid() != kDiver) continue;
    gold += m.dropgold() + m.gainjackpot();
    // Three sixes stand for a jackpot share: no drop gold, but a gain from the pot. This draw has
    // no row in the table above, so it must be handled before the lookup.
    if (slots == std::vector<int32_t>{6, 6, 6}) {
      EXPECT_EQ(m.dropgold(), 0);
      EXPECT_GT(m.gainjackpot(), 0);
      continue;
    }
    const auto row = mults.find({m.fishid(), slots});
    ASSERT_NE(row, mults.end()) << "kind " << m.fishid();
    // For example, kind 27 with pictures 1, 2, 3 has mult 20 and pays 1000 * 20 = 20,000 gold.
    EXPECT_EQ(m.dropgold(), kTopRate * row->second);
    // Stays 0 when the client only drew jackpot shares, which the early return near the end relies
    // on.
    companion_points = std::max(companion_points, m.point() + m.addpoint());
  }
  // A hit on a fish another seat had killed, or that had swum off, finds none and adds
  // nothing: only the hits on the fish the client killed itself surely reached one.
  int landed = 0;
  // With 12 hits on a fish the client killed and 7 on one that another seat killed, landed becomes
  // 12.
  for (const auto& [fish, count] : hits_at) {
    const auto by = view.killer.find(fish);
    if (by != view.killer.end() && by->second == kDiver) landed += count;
  }
  const auto grown = scene_info();
  ASSERT_TRUE(grown);
  // A lower bound: from a pot of 500,000, 12 landed hits and 3,000 paid in shares require at least
  // 500,000 + 12,000 - 3,000 = 509,000.
  EXPECT_GE(grown->scene_info().high_grade_jackpot(), jackpot_before + landed * kJackpotPerHit - shares)
      << "each hit adds its rate (robots' hits too); " << landed << " of " << companion_hits << " hits on the client's kills";

  // The monkey its timed group brings.
  const int monkey_hits = hunt({kMonkey}, [&] { return !view.monkeys.empty(); }, 150s);
  ASSERT_FALSE(view.monkeys.empty()) << monkey_hits << " hits";
  const auto after = scene_info();
  ASSERT_TRUE(after);
  // Takes in kill messages that came while the scene was awaited. It must run before the reference
  // below is taken, since a growing vector would invalidate it.
  view.catch_up(diver);
  const auto& monkey = view.monkeys.front();
  // With other seats taken, their hits may change the pot between the kill message and the scene,
  // so equality is only demanded when the client sits alone.
  if (after->scene_info().seat_info_size() == 1) {
    EXPECT_EQ(after->scene_info().high_grade_jackpot(), view.monkeys.back().jackpot());
  }
  EXPECT_GT(monkey.fishrate(), 0) << "the drawn score";
  // One factor is widened first so that the product is computed in 64 bits. A rate of 1000 and a
  // score of 300 give 300,000.
  EXPECT_EQ(monkey.dropgold(), int64_t{monkey.bulletrate()} * monkey.fishrate());
  EXPECT_EQ(monkey.grapharr_size(), monkey.rewardindex() == 0 ? 3 : 0);
  for (const auto& m : view.monkeys) {
    if (m.playerid() != kDiver) continue;
    gold += m.dropgold() + m.gainjackpot();
    for (const auto& item : m.gainitems()) {
      // Item 1 is credited as gold, so its count belongs in the balance; other items leave it
      // unchanged.
      if (item.item_id() == 1) gold += item.item_count();
    }
  }

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  // Exact equality: 40 shots and one draw of mult 20, for instance, must leave the player 40,000 -
  // 20,000 = 20,000 gold below the first scene's balance.
  EXPECT_EQ(left->sync_gold(), gold);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  db_base store;
  store.init(mongo.host_port(), "host_keeps");
  auto stored = [&store](const std::string& collection, const char* key) {
    std::vector<bson_doc> docs;
    store.find(docs, collection, bson_doc().add("playerId", kDiver));
    EXPECT_EQ(docs.size(), 1u) << collection;
    const std::optional<bson_elem> value = docs.empty() ? std::nullopt : docs[0].get(key);
    // A missing record, a missing field or a value that is not a number gives -1, which cannot be
    // mistaken for a stored score of 0.
    return value && value->is_number() ? value->number_as_int32() : -1;
  };
  const bool monkey_mine = mine(view.monkeys);
  if (companion_points == 0 && !monkey_mine) return;  // shares only: no score, no record
  EXPECT_EQ(stored("brinemorAdvancedDailyPlayer", "fishScore"), companion_points);
  EXPECT_EQ(stored("brinemorAdvancedWeeklyPlayer", "fishScore"), companion_points) << "one draw paid points";
  if (monkey_mine) {
    EXPECT_GT(stored("brinemorAdvancedDailyPlayer", "monkeyScore"), 0);
    EXPECT_GT(stored("brinemorAdvancedWeeklyPlayer", "monkeyScore"), 0);
  }
}

// The shipped text of a key.
std::string shipped_text(const std::string& key) {
  std::ifstream in(testsupport::source_dir() + "/data/host_texts.txt");
  std::string line;
  // The equals sign is part of the comparison, so a key does not match a longer key that begins
  // with it. The first matching line wins, and an absent key or unreadable file gives an empty
  // string.
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return std::string();
}

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa". The part must not be
// empty, or the search would never move forward.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(GameHostSenior, AStartOnTheDefaultServerSettlesYesterdaysRankingOnceAndKeepsItsMails) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  // Seeded before the host starts, because the settlement happens at the start. The scores 90 and
  // 60 fix the expected places 1 and 2.
  for (const auto& [id, score] : {std::pair{1201, 90}, std::pair{1202, 60}}) {
    ASSERT_TRUE(db.insert("brinemorAdvancedDailyPlayer",
                          "{\"genTime\": " + day + ", \"modifyTime\": " + day + ", \"playerId\": " + std::to_string(id) +
                              ", \"fishScore\": " + std::to_string(score) + ", \"monkeyScore\": 0, \"rankScore\": " +
                              std::to_string(score) +
                              ", \"headid\": 11, \"frameid\": 12, \"viplv\": 2, \"isRobot\": false, \"nickName\": \"p" +
                              std::to_string(id) + "\"}"));
  }
  ASSERT_TRUE(host.start("isDefaultServer=1\n"));
  std::vector<std::string> kept;
  // The settlement runs beside the test, so the mails are polled for. The rank rows below are read
  // once without polling, which relies on their being stored by the time both mails are.
  ASSERT_TRUE(eventually([&] { return (kept = db.find(host::kMailCollection)).size() == 2; })) << kept.size();
  const auto ranked = db.find("brinemorAdvancedDailyRoomRank");
  ASSERT_EQ(ranked.size(), 2u);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_NE(ranked[i].find("\"genTime\" : { \"$date\""), std::string::npos) << ranked[i];
    EXPECT_NE(ranked[i].find("\"rank\" : " + std::to_string(i + 1)), std::string::npos) << ranked[i];
  }
  // Settled player records are removed from the daily collection; this is polled separately, as it
  // may finish after the mails.
  EXPECT_TRUE(eventually([&] { return db.find("brinemorAdvancedDailyPlayer").empty(); }));
  const std::string title = shipped_text("SeniorDailyListTitle");
  const std::string content = shipped_text("SeniorDailyListContent");
  ASSERT_FALSE(title.empty());
  for (const auto& [id, score, place] : {std::tuple{1201, 90, 1}, std::tuple{1202, 60, 2}}) {
    const auto doc = db.find(host::kMailCollection, "{\"player_id\": " + std::to_string(id) + "}");
    ASSERT_EQ(doc.size(), 1u) << id;
    std::string filled = content;
    // Each placeholder is three characters long. For player 1201, %1% becomes 90 and %2% becomes
    // 1. A text without a placeholder would make replace throw, as find then returns npos.
    filled.replace(filled.find("%1%"), 3, std::to_string(score));
    filled.replace(filled.find("%2%"), 3, std::to_string(place));
    EXPECT_NE(doc[0].find("\"title\" : \"" + title + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"content\" : \"" + filled + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"kind\" : 135"), std::string::npos) << doc[0];
    // The key joins the room and the place, so the winner's mail carries room_3_rank_1.
    EXPECT_NE(doc[0].find("\"key\" : \"room_3_rank_" + std::to_string(place) + "\""), std::string::npos) << doc[0];
  }
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  // A second start finds the day settled: its check is done once the week's (which finds
  // no record of last week) has logged.
  const std::size_t weeks_checked = count_of(host.info_log(), "大圣场无周结算数据");
  // Same directory and same database as the first start, so the settled day is what this start
  // meets.
  ASSERT_TRUE(host.start("isDefaultServer=1\n"));
  EXPECT_TRUE(eventually([&] { return count_of(host.info_log(), "大圣场无周结算数据") > weeks_checked; }));
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  // Still two rank rows and two mails: the second start added none.
  EXPECT_EQ(db.find("brinemorAdvancedDailyRoomRank").size(), 2u);
  EXPECT_EQ(db.find(host::kMailCollection).size(), 2u);
  EXPECT_EQ(count_of(host.info_log(), "大圣场开始日结算"), 1u) << "the first start's settlement only";
}

}  // namespace game_host_senior_test
