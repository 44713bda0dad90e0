// The grade rooms' live rank update on a full list: 2 × maxRank entries (maxRank 50), each
// update raising or lowering one listed player's points so that the places move. The
// reference does the same work by hand on the same kind of list: the scan for the player,
// the copy of its points, the partial sort of the first maxRank, the renumbering and the
// bands over every entry and the notice decision, without the component.
// The senior room: its jackpot pump as every hit attempt on kinds 703, 27 and 28 meets it,
// against the same arithmetic on a plain counter; and event 6 fired for a monkey kill in
// room 3 (the score draw, the records, the drop, the room books, the history and the
// table message; the records' writes queued on the game database's worker), against the
// same event with no senior system subscribed (the dispatch the kill road pays anyway).
// The mythical-beasts room: event 6 fired for an ordinary kill in room 9 (the early-outs
// of the beasts' kill handler) and for a zhuQue kill (its multiple, the pool, the drawn
// event with its trigger, points or table message), each against the same event with no
// mythical system subscribed.
// Tables: the grade rooms' fixture set with the shipped named settings, senior rows and
// mythical rows; the runs stand in the set's folder, from which room 9 names its trigger
// groups.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "seated_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

constexpr int kMaxRank = 50;
constexpr int kListed = 2 * kMaxRank;
constexpr int64_t kDay = 1773072000;

struct bench_entry {
  int64_t genTime = 0;
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;
  int32_t vip = 0;
  int32_t points = 0;
};

struct bench_policy {
  using entry = bench_entry;
  static int64_t points(const entry& e) { return e.points; }
  static void read_points(const bson_doc&, entry&) {}
  static bool read_rest(const bson_doc&, entry&) { return true; }
  static void refresh(entry& listed, const entry& fresh) {
    listed.points = fresh.points;
    listed.vip = fresh.vip;
  }
};

// The i-th update: a player of the list and points that move it (deterministic).
bench_entry change(uint32_t i) {
  bench_entry e;
  e.playerId = static_cast<int32_t>((i * 37u) % kListed) + 1;
  e.nickName = "p";
  e.points = static_cast<int32_t>(1000 + (i * 7919u) % 100000u);
  return e;
}

void BM_LiveUpdateFullList(benchmark::State& state) {
  grade::rank_list<bench_policy> list({kMaxRank, 100, 10}, grade::rank_bands(3, {6, 10, 20}));
  list.ensure(kDay);
  for (uint32_t i = 0; i < kListed; ++i) {
    bench_entry e = change(i);
    e.playerId = static_cast<int32_t>(i) + 1;
    list.update(e, kDay);
  }
  int notices = 0;
  auto announce = [&notices](const bench_entry&, int) { ++notices; };
  uint32_t i = 0;
  for (auto _ : state) {
    list.update(change(i++), kDay, announce);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(notices);
  if (list.find(kDay)->size() != kListed) state.SkipWithError("the list is not full");
}
BENCHMARK(BM_LiveUpdateFullList);

void BM_RefHandUpdate(benchmark::State& state) {
  std::vector<std::shared_ptr<bench_entry>> list;
  for (uint32_t i = 0; i < kListed; ++i) {
    auto e = std::make_shared<bench_entry>(change(i));
    e->playerId = static_cast<int32_t>(i) + 1;
    list.push_back(e);
  }
  auto before = [](const std::shared_ptr<bench_entry>& a, const std::shared_ptr<bench_entry>& b) {
    return a->points > b->points;
  };
  std::partial_sort(list.begin(), list.begin() + kMaxRank, list.end(), before);
  for (size_t k = 0; k < list.size(); ++k) list[k]->rank = static_cast<int>(k) + 1;
  int64_t bands[3] = {0, 0, 0};
  int notices = 0;
  uint32_t i = 0;
  for (auto _ : state) {
    const bench_entry fresh = change(i++);
    std::shared_ptr<bench_entry> mine;
    for (const auto& e : list) {
      if (e->playerId == fresh.playerId) {
        mine = e;
        break;
      }
    }
    const int old_place = mine->rank;
    mine->points = fresh.points;
    mine->vip = fresh.vip;
    std::partial_sort(list.begin(), list.begin() + kMaxRank, list.end(), before);
    int new_place = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      bench_entry& e = *list[k];
      e.rank = static_cast<int>(k) + 1;
      if (e.rank > 3) {
        if (e.rank <= 6) bands[0] = e.points;
        else if (e.rank <= 10) bands[1] = e.points;
        else if (e.rank <= 20) bands[2] = e.points;
      }
      if (list[k] == mine) new_place = e.rank;
    }
    if (new_place < old_place && new_place <= 10) ++notices;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(notices);
  benchmark::DoNotOptimize(bands);
}
BENCHMARK(BM_RefHandUpdate);

// ---- the senior room -------------------------------------------------------------------

using fish_high_grade::HighGradeSys;

constexpr int kSeniorRoom = 3;
constexpr int64_t kSeniorPlayer = 7701;
constexpr int32_t kMonkey = 703;
constexpr int32_t kRoute = 3;
constexpr int32_t kRate = 100;
constexpr int kFreshMonkeyEvery = 1 << 14;
constexpr int kMythicalRoom = 9;
constexpr int64_t kMythicalPlayer = 7702;
constexpr int32_t kOrdinaryKind = 31;
constexpr int32_t kZhuQue = 708;

std::string senior_tables() {
  namespace fs = std::filesystem;
  const std::string root = bench_world::tables_root("brine_grade_bench", "grade_rooms");
  const fs::path shipped = fs::path(testsupport::source_dir()) / "data/Config";
  for (const char* file : {"Fish_BaseInfo.xml", "Fish_SeniorMonkeyFishCFG.xml", "Fish_SeniorItemDropCFG.xml",
                           "Fish_SeniorPrizeWeight.xml", "Fish_SeniorDivideJackpotCFG.xml", "Fish_SeniorDrawCFG.xml",
                           "Fish_SeniorRankingCFG.xml", "Fish_TherionIntegralCFG.xml", "Fish_TherionTreasureCFG.xml",
                           "Fish_TherionLevelCFG.xml", "Fish_TherionEventWeightCFG.xml", "Fish_TherionRankingCFG.xml"}) {
    fs::copy_file(shipped / file, fs::path(root) / file, fs::copy_options::overwrite_existing);
  }
  return root;
}

struct senior_world {
  senior_world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(senior_tables());
    std::filesystem::current_path(std::filesystem::path(testsupport::source_dir()) / "tests/fixtures/grade_rooms");
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game::get_instance()->init(mongo.host_port(), "brine_grade_bench");
    host = boost::make_shared<host::host_player>(kSeniorPlayer, "bench");
    host->set_attribute(host::attr_gold, int64_t{1} << 50);
    host->set_attribute(host::attr_turret_level, 3);
    bool entered = false;
    for (int tries = 0; tries < 50 && !entered; ++tries) {
      entered = lobby.player_enter(host);
      if (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!entered) std::abort();
    player = lobby.find_player(kSeniorPlayer);
    beasts_host = boost::make_shared<host::host_player>(kMythicalPlayer, "beasts");
    beasts_host->set_attribute(host::attr_gold, int64_t{1} << 50);
    beasts_host->set_attribute(host::attr_turret_level, 3);
    if (!lobby.player_enter(beasts_host)) std::abort();
    beasts_player = lobby.find_player(kMythicalPlayer);
    subscribe(true);
    subscribe_mythical(true);
    lobby.bind_rooms();
    if (lobby.join_room(static_cast<int32_t>(kSeniorPlayer), kSeniorRoom, 1) != 1) std::abort();
    if (lobby.join_room(static_cast<int32_t>(kMythicalPlayer), kMythicalRoom, 1) != 1) std::abort();
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
  }
  // With or without the senior system (and so its kill handler).
  void subscribe(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(HighGradeSys::sys_type())) systems.remove_sys(old);
    sys.reset();
    if (!on) return;
    sys = boost::make_shared<HighGradeSys>();
    systems.regedit_sys(sys);
    sys->init();
  }
  // With or without the mythical system (a new one is not bound to room 9: its pool stays
  // out, so the double-gold event is not drawn).
  void subscribe_mythical(bool on) {
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(fish_mythical_grade::MythicalGradeSys::sys_type())) systems.remove_sys(old);
    mythical.reset();
    if (!on) return;
    mythical = boost::make_shared<fish_mythical_grade::MythicalGradeSys>();
    systems.regedit_sys(mythical);
    mythical->init();
  }
  logic_scene& beasts_scene() {
    return *static_cast<logic_table&>(*lobby.get_room(kMythicalRoom)->get_tables().at(1)).get_scene();
  }
  logic_scene& scene() {
    return *static_cast<logic_table&>(*lobby.get_room(kSeniorRoom)->get_tables().at(1)).get_scene();
  }
  fish_space::fish_ptr monkey() {
    fish_space::fish_create_info info;
    info.kind_id = kMonkey;
    info.route_id = kRoute;
    fish_space::fish_ptr made = scene().get_fish_mgr()->create_fish(info);
    if (!made) std::abort();
    return made;
  }

  CEventManager events;
  testsupport::MongoStandin mongo;
  bench_world::counting_engine engine;
  logic_lobby lobby;
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
  boost::shared_ptr<HighGradeSys> sys;
  boost::shared_ptr<host::host_player> beasts_host;
  boost::shared_ptr<fish_space::logic_player> beasts_player;
  boost::shared_ptr<fish_mythical_grade::MythicalGradeSys> mythical;
  std::unique_ptr<db_worker> worker;
};

senior_world& senior() {
  static senior_world* made = new senior_world();  // lives until the process ends
  return *made;
}

void BM_SeniorJackpotHit(benchmark::State& state) {
  HighGradeSys& sys = *senior().sys;
  sys.loadConfig();
  int32_t kind = 0;
  for (auto _ : state) {
    sys.addJackpot(kind++ % 3 == 0 ? kMonkey : 27, kRate);
    if (sys.getJackpot() > (int64_t{1} << 40)) sys.jackpotField()->set(0);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sys.getJackpot());
}
BENCHMARK(BM_SeniorJackpotHit);

// The same gain, cap test and counter on plain numbers.
void BM_RefJackpotHit(benchmark::State& state) {
  const int32_t pump = 100;
  int64_t jackpot = 0;
  int64_t monkey_income = 0;
  int32_t fish_income = 0;
  int32_t kind = 0;
  for (auto _ : state) {
    const bool monkey = kind++ % 3 == 0;
    const auto gain = static_cast<int32_t>(kRate * pump * 0.01);
    jackpot = jackpot + kRate < HighGradeSys::kJackpotCap ? jackpot + gain : HighGradeSys::kJackpotCap;
    if (monkey) {
      monkey_income += gain;
    } else {
      fish_income += gain;
    }
    if (jackpot > (int64_t{1} << 40)) jackpot = 0;
    benchmark::DoNotOptimize(jackpot);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(monkey_income);
  benchmark::DoNotOptimize(fish_income);
}
BENCHMARK(BM_RefJackpotHit);

void fire_monkey_kills(benchmark::State& state, bool subscribed) {
  senior_world& w = senior();
  w.subscribe(subscribed);
  static int32_t next_bullet = 0;
  auto bullet = w.player->get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  fish_space::fish_ptr fish = w.monkey();
  fish_space::drop_map drops;
  int made = 0;
  for (auto _ : state) {
    fish_space::HitRewardEventData reward;
    drops.clear();
    play::fire(play::fish_killed{&w.scene(), *w.player, *fish, *bullet, reward, drops});
    benchmark::ClobberMemory();
    if (++made == kFreshMonkeyEvery) {
      state.PauseTiming();
      w.scene().get_fish_mgr()->remove_fish(fish->get_id());
      fish = w.monkey();
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (subscribed && fish->get_score() == 0) state.SkipWithError("the monkey was not scored");
  w.scene().get_fish_mgr()->remove_fish(fish->get_id());
  w.subscribe(true);
}

void BM_MonkeyKillEvent(benchmark::State& state) { fire_monkey_kills(state, true); }
void BM_RefMonkeyKillEvent(benchmark::State& state) { fire_monkey_kills(state, false); }
BENCHMARK(BM_MonkeyKillEvent);
BENCHMARK(BM_RefMonkeyKillEvent);

// Event 6 for kills of the kind in room 9, with or without the mythical system; the
// payout the kill computed is set again before each (a zhuQue kill rewrites it).
void fire_beast_kills(benchmark::State& state, int32_t kind, bool subscribed) {
  senior_world& w = senior();
  w.subscribe_mythical(subscribed);
  static int32_t next_bullet = 1000;
  auto bullet =
      w.beasts_player->get_turret_mgr()->createBullet(++next_bullet, fish_space::logic_bullet::kOrdinary, kRate);
  if (!bullet) std::abort();
  fish_space::fish_create_info info;
  info.kind_id = kind;
  info.route_id = kRoute;
  fish_space::fish_ptr fish = w.beasts_scene().get_fish_mgr()->create_fish(info);
  if (!fish) std::abort();
  fish_space::drop_map drops;
  int64_t paid = 0;
  for (auto _ : state) {
    fish_space::HitRewardEventData reward;
    reward.gold = kRate * 10;
    drops.clear();
    play::fire(play::fish_killed{&w.beasts_scene(), *w.beasts_player, *fish, *bullet, reward, drops});
    paid += reward.gold;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(paid);
  state.SetItemsProcessed(state.iterations());
  if (subscribed && kind == kZhuQue && w.mythical->getDropGoldHistory().empty()) {
    state.SkipWithError("no zhuQue kill was handled");
  }
  w.beasts_scene().get_fish_mgr()->remove_fish(fish->get_id());
  w.subscribe_mythical(true);
}

void BM_MythicalOrdinaryKillEvent(benchmark::State& state) { fire_beast_kills(state, kOrdinaryKind, true); }
void BM_RefMythicalOrdinaryKillEvent(benchmark::State& state) { fire_beast_kills(state, kOrdinaryKind, false); }
void BM_ZhuQueKillEvent(benchmark::State& state) { fire_beast_kills(state, kZhuQue, true); }
void BM_RefZhuQueKillEvent(benchmark::State& state) { fire_beast_kills(state, kZhuQue, false); }
BENCHMARK(BM_MythicalOrdinaryKillEvent);
BENCHMARK(BM_RefMythicalOrdinaryKillEvent);
BENCHMARK(BM_ZhuQueKillEvent);
BENCHMARK(BM_RefZhuQueKillEvent);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv,
                          {{"BM_LiveUpdateFullList", "BM_RefHandUpdate", measure::time},
                           {"BM_SeniorJackpotHit", "BM_RefJackpotHit", measure::time},
                           {"BM_MonkeyKillEvent", "BM_RefMonkeyKillEvent", measure::time},
                           {"BM_MythicalOrdinaryKillEvent", "BM_RefMythicalOrdinaryKillEvent", measure::time},
                           {"BM_ZhuQueKillEvent", "BM_RefZhuQueKillEvent", measure::time}},
                          {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.1"});
}
