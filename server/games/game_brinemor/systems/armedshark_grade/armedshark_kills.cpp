// ArmedSharkGradeSys's kills: every kill in the giant-shark room pumps the room's jackpot,
// the key-carrying kinds may drop a key by the shot's rate band, and a giant shark deals
// its killer a three-card hand that scores points, extra gold and a reward item. The
// fish-killed handler returns at once outside the room.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_records.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/armedshark_grade/shark_cards.h"
#include "game_brinemor/systems/armedshark_grade/shark_gift_points.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_giantsharklevel.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_baseinfocfg.h"

namespace fish_armedshark_grade {

namespace {

constexpr uint8_t kGiantSharkType = 8;  // the fish's own type, and a key-carrying "Type"
constexpr int32_t kKeyFishType = 7;
constexpr int32_t kExecuteReason = 104;
constexpr int32_t kKeyReason = 30;
constexpr int32_t kTaskLeopard = 55;
constexpr int32_t kTaskGoodHand = 57;
constexpr int32_t kTaskLeopardRanks = 65;
constexpr int32_t kGoodHandLast = kFlush;  // types 1 to 7 count for kTaskGoodHand

// The rate bands that drop a key, with the key's index (copper, silver, gold).
struct key_band {
  int32_t lowest;
  int32_t highest;
  // Indexes keyDropValues and keyItemIds alike, so those two lists must keep the same key order.
  // keyLottery recovers the same index by searching keyItemIds.
  std::size_t key;
};
constexpr key_band kKeyBands[] = {{2500, 3000, 0}, {3001, 5000, 1}, {6000, 20000, 2}};

// Both bounds belong to a band, and the bands leave gaps: a rate of 3000 gives the first key and
// 3001 the second, while 5500, anything under 2500 and anything over 20000 give null, which
// dropKey takes as no key.
const key_band* band_of(int32_t rate) {
  for (const key_band& band : kKeyBands) {
    if (rate >= band.lowest && rate <= band.highest) return &band;
  }
  return nullptr;
}

int random_between(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// A base-information value; 0 (logged as a missing row) without its row.
int32_t base_info(const char* key) {
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// The first Fish_GiantSharkLevel row (table order) whose rate range holds the rate.
const Fish_GiantSharkLevelData* level_of(int32_t rate) {
  for (const auto& [id, row] : Fish_GiantSharkLevel::instance()->mMapData) {
    // The size test must come before the two reads, because a row with fewer than two level values
    // is skipped rather than indexed.
    if (row.mLevel.size() >= 2 && rate >= row.mLevel[0] && rate <= row.mLevel[1]) return &row;
  }
  return nullptr;
}

}  // namespace

// Runs the steps in a fixed order: the jackpot is pumped for every fish that has a configuration
// row, then a key may drop, and only then is a giant shark settled. A fish without a row does none
// of this, since the points and the key test both come from the row.
void ArmedSharkGradeSys::onFishDie(play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  if (player.get_room_id() != kSharkRoomId) return;
  const Fish_FishCFGData* row = kill.fish.get_fish_cfg();
  if (!row) return;
  const int32_t rate = kill.bullet.get_rate();
  pumpJackpot(rate, row->mFishPoints);
  // The key test reads the type in the configuration row, while the card hand below depends on the
  // type of the fish object itself. The two are separate values, so changing one does not move the
  // other test.
  if (row->mType == kKeyFishType || row->mType == kGiantSharkType) dropKey(player, rate, *row, kill.reward);
  if (kill.fish.get_type() != kGiantSharkType) return;
  const bool execute = kill.bullet.is_type_20();
  if (execute) takeExecuteCost(player, kill.bullet.get_ref_item_id(), kill.reward);
  onKillShark(player, *row, rate, kill.reward, kill.drops, execute);
  // Must follow onKillShark, which writes the hand's gold into card.score as one of its last
  // steps.
  kill.fish.add_outlay(kill.reward.card.score);
}

// Adds rate times fish points divided by jackpotPump, so a larger jackpotPump means a smaller
// share. With a rate of 3000, 50 points and a jackpotPump of 100, the jackpot grows by 1500. A
// zero would be a division by zero, so it is logged and nothing is added.
void ArmedSharkGradeSys::pumpJackpot(int32_t rate, int32_t fish_points) {
  if (jackpotPump == 0) {
    get_logger()->error("巨鲨场 Fish_BaseInfo SharkJackPotPump 为0, 奖池不增加");
    return;
  }
  // 64 bits: rate × FishPoints passes 2^31 for large rates.
  jackpot->add(static_cast<int64_t>(rate) * fish_points / jackpotPump);
}

// Picks the band by rate, turns rate and fish points into a chance, caps it and compares it with
// one roll. A key whose drop value is 0 is switched off, which also keeps the division below
// valid.
void ArmedSharkGradeSys::dropKey(fish_space::item_owner& player, int32_t rate, const Fish_FishCFGData& fish,
                                 fish_space::HitRewardEventData& reward) {
  const key_band* band = band_of(rate);
  if (!band) return;
  const int32_t drop_value = keyDropValues[band->key];
  if (drop_value == 0) return;
  // The 0.01 comes first so that the whole product is computed in double. A rate of 5000, 10 fish
  // points, a drop value of 100 and a returnRate of 1 give 50 * 10 / 100 = 5.
  double chance = rate * 0.01 * fish.mFishPoints / drop_value * returnRate;
  // Without the SharkJackLimit row the chance stays uncapped.
  if (const Fish_BaseInfoData* cap = Fish_BaseInfo::instance()->requireData("SharkJackLimit")) {
    if (chance > cap->mValue) chance = cap->mValue;
  }
  if (!(chance > enable_random<mt19937>::get_instance()->rand_percent())) return;
  const int32_t key = keyItemIds[band->key];
  // The reward entry only lists the key for this hit; the add_item call after it is what gives the
  // key to the player.
  reward.items.push_back({key, 1});
  (void)player.add_item(key, 1, kKeyReason, std::string());
}

void ArmedSharkGradeSys::takeExecuteCost(fish_space::item_owner& player, int32_t item_id,
                                         fish_space::HitRewardEventData& reward) {
  // Without the item the kill still costs its gold; the settlement's own call for the
  // execute bullet then logs the missing item.
  (void)player.take_kill_item(item_id, kExecuteReason, reward);
  // A missing row makes the cost 0. onKillShark reads the same key again for the income it logs,
  // so both places have to keep using one key.
  const int32_t cost = base_info("Greatsharksaredeterminedtoconsumegoldcoins");
  (void)player.change_gold_now(-static_cast<int64_t>(cost), kExecuteReason, true);
  if (fish_space::i_player_table* table = player.get_table()) table->add_room_income(cost);
}

// Fills only the cards, the card type and the packed value. Points, gold and count are left for
// onKillShark to set from the table row of the drawn type.
void ArmedSharkGradeSys::generateCards(SharkCardHand& hand, int32_t type) {
  shark_hand dealt;
  // The hand's present cards go in and the dealt ones come back, so a card that dealSharkHand does
  // not touch keeps its value.
  for (std::size_t i = 0; i < dealt.cards.size(); ++i) dealt.cards[i] = {hand.cards[i].value, hand.cards[i].colour};
  const char* text = dealSharkHand(type, dealt);
  for (std::size_t i = 0; i < dealt.cards.size(); ++i) hand.cards[i] = {dealt.cards[i].value, dealt.cards[i].colour};
  hand.cardType = dealt.type;
  hand.packedCards = dealt.packed;
  CLOG* log = get_logger();
  if (text) log->info(text);
  log->infoFmt("生成牌:%d 类型:%d value1:%d color1:%d value2:%d color2:%d value3:%d color3:%d", hand.packedCards,
               hand.cardType, hand.cards[0].value, hand.cards[0].colour, hand.cards[1].value, hand.cards[1].colour,
               hand.cards[2].value, hand.cards[2].colour);
}

// Works in stages: find the player's record and the level row, draw a hand type, fill the hand
// from that type's row, add the gift bonus, update the daily best, then write logs, tasks, reward
// and history. A missing record, level or type row returns before any card reward is given.
void ArmedSharkGradeSys::onKillShark(fish_space::item_owner& player, const Fish_FishCFGData& fish, int32_t rate,
                                     fish_space::HitRewardEventData& reward, fish_space::drop_map& drops,
                                     bool execute) {
  i_game_player* host = player.get_host_player();
  const player_ptr record = getPlayer(host);
  if (!record) return;
  CLOG* log = get_logger();
  const Fish_GiantSharkLevelData* level = level_of(rate);
  if (!level) {
    log->errorFmt("Fish_GiantSharkLevel 炮倍[%d] 未找到", rate);
    return;
  }
  RoomWeightMgr* weights = player.get_systems()->peek_sys<RoomWeightMgr>();
  const int32_t gear = weights ? weights->getWeightGear() : RoomWeightMgr::kDefaultGear;

  SharkCardHand hand;
  int32_t type = 0;
  int32_t reward_item = 0;
  int32_t reward_count = 0;
  if (execute) {
    // A reference to the player's own counter, so each set below changes the player and not a
    // copy.
    Tfield<signed char>& kills = player.sharkKillCount();
    kills.set(static_cast<signed char>(kills.get() + 1));
    log->infoFmt("斬立決次數: %d", kills.get());
    // Compared after the increment: with a configured value of 10, a counter at 9 becomes 10, this
    // kill draws with the leopard weights, and the counter restarts at 0.
    const bool leopard = kills.get() == base_info("Agiantsharkisaleopard");
    if (leopard) kills.set(0);
    type = draws_.draw_execute(leopard);
    const Fish_GiantSharkImmediateDecapitationData* row =
        type != 0 ? Fish_GiantSharkImmediateDecapitation::instance()->requireData(type) : nullptr;
    if (!row) {
      log->errorFmt("巨鲨场 Fish_GiantSharkImmediateDecapitation %s 权重未抽出牌型 炮倍[%d]",
                    leopard ? "LeopardWeight" : "DismantlingWeight", rate);
      return;
    }
    generateCards(hand, type);
    hand.basePoints = static_cast<uint32_t>(random_between(row->mMinimumIntegral, row->mMaximumIntegral));
    hand.exGold = row->mGold;
    // An execute hand is never multiplied. The count of 1 lets the item drop and the reward below
    // use one formula for both branches.
    hand.count = 1;
    reward_item = row->mAdditionalRewards;
    reward_count = row->mRewardCard;
  } else {
    type = draws_.draw_normal(gear, fish.mID);
    const Fish_GiantSharkIntegralData* row = type != 0 ? Fish_GiantSharkIntegral::instance()->requireData(type) : nullptr;
    if (!row) {
      log->errorFmt("巨鲨场 Fish_GiantSharkIntegral 档位[%d] 权重未抽出牌型 炮倍[%d]", gear, rate);
      return;
    }
    generateCards(hand, type);
    hand.basePoints = static_cast<uint32_t>(random_between(row->mMinimumIntegral, row->mMaximumIntegral));
    hand.exPoints = static_cast<uint32_t>(level->mIntegralAddition);
    hand.exGold = row->mGold;
    log->infoFmt("基础金币: %d", hand.exGold);
    // The roll only chooses which of the level's two counts applies: mNumberCards when it is under
    // the probability, mBasicRewards otherwise.
    if (random_between(0, 100) < level->mBrandProbability) {
      hand.count = level->mNumberCards;
      log->infoFmt("额外概率倍数:%d 金币修正: %d", hand.count, hand.exGold * hand.count);
    } else {
      hand.count = level->mBasicRewards;
      log->infoFmt("基础倍数:%d 金币修正: %d", hand.count, hand.exGold * hand.count);
    }
    // Has to stay after both log lines, which compute this product themselves from the
    // unmultiplied gold. A row gold of 50000 with a count of 3 becomes 150000, and that is the
    // figure used from here on.
    hand.exGold *= hand.count;
    reward_item = row->mAdditionalRewards;
    reward_count = row->mRewardCard;
  }
  // Passes the first card's value as the progress, unlike kTaskLeopard further down, which
  // advances by 1 per hand.
  if (is_leopard(type)) player.add_task_progress(kTaskLeopardRanks, hand.cards[0].value, 0, 0);
  if (reward_item != 0) (void)drops.emplace(reward_item, reward_count * hand.count);

  // The order matters, because each bonus must come from points not yet raised. With 200 base
  // points, 50 extra points and 10 percent, gift points are 20 and base becomes 220; gift points
  // then grow by 5 to 25 and extra becomes 55. Base plus extra is now 275 with the bonus inside,
  // so giftPoints must not be added to them again.
  if (const std::optional<gift_point_item> gift = held_gift_item(player)) {
    const int32_t percent = gift->percent;
    hand.giftPoints = static_cast<uint32_t>(hand.basePoints * 0.01 * percent);
    hand.basePoints += hand.giftPoints;
    hand.giftPoints = static_cast<uint32_t>(hand.giftPoints + hand.exPoints * 0.01 * percent);
    hand.exPoints = static_cast<uint32_t>(hand.exPoints + hand.exPoints * 0.01 * percent);
  }
  takeBestHand(*record, hand, host);

  const int32_t player_id = static_cast<int32_t>(player.get_player_id());
  fish_space::SharkOutlayStat stat;
  stat.fishId = fish.mID;
  stat.kind = execute ? 1 : 0;
  stat.playerId = player_id;
  stat.nickName = player.get_nickname();
  stat.bulletRate = rate;
  stat.index = type;
  stat.count = hand.count;
  stat.gold = hand.exGold;
  stat.income = execute ? base_info("Greatsharksaredeterminedtoconsumegoldcoins") : 0;
  fish_space::db_log* db = log_db();
  if (db) fish_space::write_shark_room_outlay(*db, stat);
  fish_space::i_player_table* table = player.get_table();
  if (execute) {
    if (table) table->add_room_ticket_outlay(hand.exGold);
    // An execute kill writes a second record that sets only the fish, player, name and rate. The
    // other fields keep their defaults, so the gold and income are not repeated.
    fish_space::SharkOutlayStat plain;
    plain.fishId = fish.mID;
    plain.playerId = player_id;
    plain.nickName = stat.nickName;
    plain.bulletRate = rate;
    if (db) fish_space::write_shark_room_outlay(*db, plain);
  } else if (table) {
    table->add_room_outlay(hand.exGold);
  }
  if (is_leopard(type)) player.add_task_progress(kTaskLeopard, 1, 0, 0);
  if (type >= kLeopard16 && type <= kGoodHandLast) player.add_task_progress(kTaskGoodHand, 1, 0, 0);

  reward.card.cards = hand.packedCards;
  reward.card.cardType = hand.cardType;
  reward.card.basePoints = static_cast<int32_t>(hand.basePoints);
  reward.card.exPoints = static_cast<int32_t>(hand.exPoints);
  reward.card.giftPoints = static_cast<int32_t>(hand.giftPoints);
  reward.card.count = hand.count;
  reward.card.score = hand.exGold;
  addCardHistory({host ? host->get_nickname() : player.get_nickname(), player_id, static_cast<uint16_t>(fish.mID), hand});
}

// Replaces the daily best hand only when the new one is strictly better, so an equal hand changes
// nothing and sends no broadcast. Keeps the rule shared with callBomb that the daily total is base
// plus extra points of the best hand plus the top bomb.
void ArmedSharkGradeSys::takeBestHand(ArmedSharkPlayer& record, const SharkCardHand& hand, i_game_player* host) {
  const uint32_t best = static_cast<uint32_t>(record.dailyBasePoints->get() + record.dailyExPoints->get());
  const uint32_t dealt = hand.basePoints + hand.exPoints;
  if (!(best < dealt)) return;
  const auto total = static_cast<int32_t>(dealt + static_cast<uint32_t>(record.dailyTopBomb->get()));
  // Read before dailyTotalPoints is overwritten. A hand of 275 with a top bomb of 100 makes a
  // total of 375; if the old total was 300, the broadcast carries a change of 75.
  const int32_t change = total - record.dailyTotalPoints->get();
  record.dailyBasePoints->set(static_cast<int32_t>(hand.basePoints));
  record.dailyExPoints->set(static_cast<int32_t>(hand.exPoints));
  record.dailyTotalPoints->set(total);
  record.dailyTopCards->set(hand.packedCards);
  record.dailyTopCardType->set(hand.cardType);
  record.dailyTopCardCount->set(hand.count);
  record.pointModifyTime->set(static_cast<long long>(ToolHelper::get_instance()->getTime()));
  (void)cache_.store(record.playerId->get());
  broadcastGradeRank(record, host, change);
}

// Connects the jackpot member that pumpJackpot adds to and keyLottery pays from with the room's
// saved value. jackpotBound is set only when that succeeds; a failure is logged and leaves the
// flag as it was.
void ArmedSharkGradeSys::bindRoomJackpot(play::room_binding& room) {
  if (room.adopt_saved_int64("jackpot", jackpot)) {
    jackpotBound = true;
  } else {
    get_logger()->errorFmt("巨鲨场 房间[%d] 奖池绑定失败", room.bound_room_id());
  }
}

}  // namespace fish_armedshark_grade
