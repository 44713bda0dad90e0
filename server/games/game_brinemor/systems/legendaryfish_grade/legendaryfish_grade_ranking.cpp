// The legendary-fish room's day ranking (built from the stored records, updated live with
// its rise notice, settled once a day with its reward mails) and the kun coins of its kun
// eggs.
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_days.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_legendaryfish_grade {

using days::day_query;
using fish_space::logic_of;

namespace {

// Handed to grade::send_rank_notice together with the VIP level, the nickname, the points and the
// place.
constexpr const char* kRiseNoticeKey = "BCLegendaryGradeRank";
// The mType of the rows a kun egg is drawn from; a row of another type weighs 0 in onFishDie.
constexpr int32_t kEggRowType = 2;
constexpr int32_t kReasonKunCoins = 30;
// Turns kun coins into gold for the room's outlay only; the player is paid in coins.
constexpr int64_t kGoldPerKunCoin = 100;

}  // namespace

// ---- ranking -------------------------------------------------------------------------------

bool LegendaryFishGradeSys::buildRank(int64_t day, bool settle, std::function<void(bool)> built) {
  if (settle) day = yesterday_midnight();
  // The day is captured by value, so an answer that comes after midnight still builds the list of
  // the day that was asked for.
  auto answer = [this, alive = alive_.watch(), day, settle, built = std::move(built)](
                    bool, std::vector<bson_doc> ranked) {
    // The answer can outlive the system. Everything below touches its members, so a late answer
    // ends here and built does not run.
    if (alive.expired()) return;
    // The mark goes before the list is made, so a later getRank that still finds no list can start
    // another read.
    building_.erase(day);
    // A list made meanwhile by a live update stays, unless this is the settlement.
    bool found = false;
    if (settle || !dayRanks->has(day)) {
      found = dayRanks->build(day, ranked, settle);
    } else {
      // The documents just read are dropped here; built hears whether the list already in place
      // has entries.
      const RankList* list = dayRanks->find(day);
      found = list && !list->empty();
    }
    if (built) built(found);
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorLegendaryFishPlayer, day_query(day),
                    sort_legendary_top_hatch, 2 * maxRank, std::move(answer));
  return false;
}

const LegendaryFishGradeSys::RankList* LegendaryFishGradeSys::getRank(int64_t day) {
  // Turned into a real midnight first, because dayRanks and building_ must be asked with the same
  // key.
  if (day == 0) day = today_midnight();
  if (const RankList* list = dayRanks->find(day)) return list;
  // insert reports false for a day already being read, so repeated calls during one read start no
  // second one.
  if (building_.insert(day).second) (void)buildRank(day, false);
  // Looks again in case the list was made during the call; otherwise the caller gets null and has
  // to ask later.
  return dayRanks->find(day);
}

// Looks at today and yesterday alone, so the result is 0, 1 or 2; a list of an older day is not
// counted.
size_t LegendaryFishGradeSys::rank_days() const {
  size_t days = 0;
  for (int64_t day : {today_midnight(), yesterday_midnight()}) days += dayRanks->has(day) ? 1 : 0;
  return days;
}

void LegendaryFishGradeSys::broadcastGradeRank(const PointsPlayer& record, i_game_player* host) {
  const int64_t today = today_midnight();
  PointsRankList::announce_fn announce;
  // Without a host the announce function stays empty, which is how corrections and rank robots are
  // ranked silently.
  if (host) {
    // A list still to be read announces later: the host player is kept alive until then.
    boost::shared_ptr<i_game_player> held;
    if (const boost::shared_ptr<i_game_phandler> bound = host->get_phandler()) held = bound->get_player();
    // A bare host pointer is good enough when today's list is there and the notice need not wait.
    // With neither an owner nor a list the notice is given up, since the pointer might not last
    // until the read is answered.
    if (held || dayRanks->has(today)) {
      announce = [host, held](const PointsRank& listed, int place) {
        grade::send_rank_notice(held ? held.get() : host, kRiseNoticeKey, listed.viplv, listed.nickName,
                                {static_cast<int64_t>(listed.topHatchPoints), static_cast<int64_t>(place)});
      };
    }
  }
  // The entry is a copy, so the list never points into the cached record. Its date is overwritten
  // because a record cached before midnight still carries the old day, while the entry goes into
  // today's list.
  PointsRank fresh = record.as_rank_entry();
  fresh.genTime = today;
  dayRanks->update(fresh, today, std::move(announce));
}

// ---- settlement ----------------------------------------------------------------------------

bool LegendaryFishGradeSys::load() {
  (void)getRank(0);
  settlement_.check();
  return true;
}

void LegendaryFishGradeSys::on_new_day() {
  (void)getRank(0);
  settlement_.check();
}

// Runs while the members are being constructed, as the initializer of settlement_. maxRank, draw_
// and counters_ are declared later and do not exist yet, so they may be used inside the lambdas,
// which run afterwards, but not read here.
grade::period_settlement::steps LegendaryFishGradeSys::settlement_steps() {
  return {
      .name = "LegendaryFishGradeSys",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_brinemorLegendaryFishRoomRank,
      .settled_query = &day_query,
      // Nothing is wiped.
      .build = [this](int64_t day, std::function<void(bool)> built) { (void)buildRank(day, true, std::move(built)); },
      .store_places = [this](int64_t day) { storeSettledPlaces(day); },
      .rewarded = [this](int64_t day) { return rewardedPlaces(day); },
      .texts = {"SendGiftPacksTitle8", "Mail_From", "SendGiftPacksContent8", kRankRewardReason, kLegendaryRoomId},
      .empty_asks_again = false,
      .started_line = "巨鲲场开始结算",
      .empty_line = "巨鲲场无数据结算",
      .done_line = "巨鲲场结算完成",
  };
}

// insertRoomRank dates the documents by its own yesterday, so the day given here has to be
// yesterday's. Without a list nothing is stored.
void LegendaryFishGradeSys::storeSettledPlaces(int64_t day) {
  const RankList* list = dayRanks->find(day);
  if (!list) return;
  for (const rank_ptr& entry : *list) {
    // Robots are stored along with the players; rewardedPlaces is where they drop out.
    if (entry->rank <= maxRank) insertRoomRank(*entry);
  }
}

std::vector<grade::rewarded_place> LegendaryFishGradeSys::rewardedPlaces(int64_t day) {
  std::vector<grade::rewarded_place> places;
  const RankList* list = dayRanks->find(day);
  if (!list) return places;
  for (const rank_ptr& entry : *list) {
    // A skipped robot still holds its place: with a robot on place 2, the player on place 3 gets
    // the reward of place 3.
    if (entry->isRobot || entry->rank > maxRank) continue;
    const Fish_JuKunPaiHangCFGData* row = findRankReward(entry->rank);
    // A place that no reward row covers is left out and stays unmarked.
    if (!row) continue;
    // The list shares its entries, so the mark stays on the day's list after this vector is gone.
    entry->sendReward = true;
    places.push_back(grade::rewarded_place{
        entry->playerId, entry->rank, row->mReward,
        {static_cast<int64_t>(entry->topHatchPoints), static_cast<int64_t>(entry->rank)}});
  }
  return places;
}

// ---- kun coins -----------------------------------------------------------------------------

void LegendaryFishGradeSys::set_draw(draw_fn draw) { draw_ = std::move(draw); }

int LegendaryFishGradeSys::draw(int a, int b) {
  return draw_ ? draw_(a, b) : enable_random<mt19937>::get_instance()->rand(a, b);
}

// The player, the item, the record and the item owner are all checked before anything changes, so
// a refused call leaves the bonus, the items and the counters as they were.
void LegendaryFishGradeSys::addKunPoints(i_game_player* player, int32_t item_id, int32_t points, int32_t bonus) {
  if (!player || item_id != kKunCoinItem) return;
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  // Makes and caches a record when there is none, so a first gain needs no earlier visit to the
  // cache.
  const player_ptr record = getPlayer(player);
  if (!record || !logic) return;
  // The grant below is one sum, widened to 64 bits before the addition so that two int32 amounts
  // cannot overflow: 120 points and 30 bonus arrive as 150 coins.
  addBonus(player, bonus);
  (void)logic->add_item(kKunCoinItem, static_cast<int64_t>(points) + bonus, kReasonKunCoins, "");
  // The counters keep the parts separate: of those 150 coins, 120 count here and 30 as bonus.
  counters_.coinOutlay += points;
  counters_.bounsOutlay += bonus;
}

void LegendaryFishGradeSys::onFishDie(play::fish_killed& kill) {
  if (kill.fish.get_fish_id() != kKunEggFish || !kill.scene || play::seat_of(kill.player).get_room_id() != kLegendaryRoomId) return;
  // The Type 2 rows by their weights, over the IDs 1 to n (two walks, no list per kill).
  const Fish_JuKunEggCFG& eggs = *Fish_JuKunEggCFG::instance();
  // A missing row, another type or a weight below 1 counts as 0. Both walks must use this same
  // function, or the bands would no longer add up to the total.
  const auto weight_of = [&](unsigned id) -> int64_t {
    const Fish_JuKunEggCFGData* row = eggs.getData(static_cast<int>(id));
    return row && row->mType == kEggRowType && row->mweight > 0 ? row->mweight : 0;
  };
  int64_t total = 0;
  for (unsigned id = 1; id <= eggs.getSize(); ++id) total += weight_of(id);
  if (total <= 0) return;  // no kun-egg row: the kill keeps its own payout
  // draw includes both ends, hence total - 1. With weights 30, 0 and 70 the index runs from 0 to
  // 99: 0 to 29 takes row 1, row 2 has an empty band, and 30 to 99 takes row 3.
  const int64_t index = draw(0, static_cast<int>(total) - 1);
  const Fish_JuKunEggCFGData* row = nullptr;
  int64_t low = 0;
  for (unsigned id = 1; id <= eggs.getSize() && !row; ++id) {
    const int64_t high = low + weight_of(id);
    if (index >= low && index < high) row = eggs.getData(static_cast<int>(id));
    low = high;
  }
  if (!row) return;
  const int multiple = draw(row->mMinimumScore, row->mMaximumScore);
  const int percent = draw(row->mRandomMinimum, row->mRandomMaximum);
  const int32_t rate = kill.bullet.get_rate();
  // Replaces the payout the kill came with; it is not added to it.
  kill.reward.gold = rate * multiple;
  // Cut to a whole number, then down to a multiple of 10: a rate of 50 at 123 percent gives 61.5,
  // then 61, then 60. A result below 10 pays no coins.
  const auto points = static_cast<int32_t>(rate * (percent * 0.01)) / 10 * 10;
  const play::player_identity& identity = play::identity_of(kill.player);
  const auto id = static_cast<int32_t>(identity.get_player_id());
  kill.reward.legendary_coins[id] = points;
  addKunPoints(identity.get_host_player(), kKunCoinItem, points, 0);
  if (fish_space::i_player_table* table = play::seat_of(kill.player).get_table()) {
    // Booked in gold: 60 coins and 500 gold count as 60 x 100 + 500 = 6500. The points are widened
    // first, so the product is made in 64 bits.
    table->add_room_outlay(static_cast<int64_t>(points) * kGoldPerKunCoin + kill.reward.gold);
  }
}

}  // namespace fish_legendaryfish_grade
