/*
 * Keeps at most one pending egg per player and pays gold and coins when it is opened. tryTrigger
 * draws a row id and stores it with the kill's rate; a request, finishNow or exit leads to
 * lottery, which draws the amounts, pays, tells the table, writes the log and clears. A nonzero
 * eggId is what marks an egg as pending, so a second opening finds nothing to pay.
 */
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/legendary_record.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/systems/mini_games/mini_game_payout.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

namespace fp = fish_protocols;
using mini_games::table_of;
using mini_games::to_int32;
using mini_games::gold_value_of;
using mini_games::kDrawReason;



}  // namespace

void EggTreasureMgr::init() {
  clear();
  rest_tick();
}

void EggTreasureMgr::clear() {
  countDown = 0.0;
  bulletRate = 0;
  eggId = 0;
}

void EggTreasureMgr::tryTrigger(int32_t rate, bool /*pointKill*/) {
  const Fish_JuKunEggCFG* eggs = Fish_JuKunEggCFG::instance();
  std::vector<int> weights;
  for (int32_t id = 1; id <= static_cast<int32_t>(eggs->getSize()); ++id) {
    const Fish_JuKunEggCFGData* row = eggs->getData(id);
    // Rows of another type, missing rows and negative weights enter as 0 instead of being skipped,
    // which keeps position i tied to id i + 1. With weights 0, 30 and 70, a drawn index of 2 gives
    // egg 3.
    weights.push_back(row && row->mType == kEggType ? std::max(row->mweight, 0) : 0);
  }
  WeightRandom draw;
  const int index = draw.init(weights) ? draw.randIndex() : -1;
  eggId = index >= 0 ? index + 1 : 0;
  bulletRate = rate;

  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = table_of(player);
  // The egg is stored before this test, so it stays pending even when there is no table to tell.
  if (!table) return;
  auto shown = boost::make_shared<fp::packetl2c_bc_trigger_egg_treasure>();
  shown->set_playerid(static_cast<int32_t>(player->get_player_id()));
  shown->set_turrerrate(rate);
  table->broadcast(static_cast<uint16_t>(shown->packet_id()), shown);
}

int EggTreasureMgr::lottery(int32_t index) {
  fish_space::item_owner* player = sys_owner(*this);
  const Fish_JuKunEggCFGData* row = eggId != 0 ? Fish_JuKunEggCFG::instance()->getData(eggId) : nullptr;
  if (!player || !row) return 2;
  enable_random<mt19937>& random = *enable_random<mt19937>::get_instance();
  const int score = random.rand(row->mMinimumScore, row->mMaximumScore);
  // By the rate of the kill, up to the player's maximum: an egg shot at a low rate pays
  // as little as its shots cost.
  const int64_t max_rate = std::min(player->get_max_rate(), bulletRate);
  const int64_t room_rate = player->get_room_rate();
  // A kill rate of 100 with a maximum of 80, a score of 50 and a room rate of 2 gives 80 * 50 * 2
  // = 8000 gold.
  const int32_t gold = to_int32(max_rate * score * room_rate);
  get_logger()->infoFmt("鲲蛋抽奖 id:%d 随机分值:%d 炮倍:%d 金币:%d", eggId, score,
                        to_int32(max_rate * room_rate), gold);
  const int percent = random.rand(row->mRandomMinimum, row->mRandomMaximum);
  get_logger()->infoFmt("随机昆币百分比:%d", percent);
  int32_t coin = to_int32(static_cast<int64_t>(max_rate * 0.01 * room_rate * percent));
  // Cut down to whole tens: at rate 80, room rate 2 and 33 percent, 52.8 becomes 52 and then 50.
  // Below 10 nothing is left and no item is added.
  coin = coin / 10 * 10;
  get_logger()->infoFmt("昆币:%d 最终金币:%d", coin, gold);

  (void)player->change_gold_now(gold, kDrawReason, true);
  if (coin != 0) (void)player->add_item(kKunCoin, coin, kDrawReason, std::string());
  if (play::legendary_room_counters* counters = play::legendary_counters()) counters->fishCoinOutlay += coin;
  // The player is paid by now, so an egg opened away from a table loses only the broadcast and the
  // room's books.
  if (fish_space::i_player_table* table = table_of(player)) {
    auto result = boost::make_shared<fp::packetl2c_egg_treasure_lottery_result>();
    result->set_playerid(static_cast<int32_t>(player->get_player_id()));
    result->set_result(1);
    // The index is only sent back; it has no part in the draws above.
    result->set_index(index);
    result->set_gold(gold);
    result->set_coin(coin);
    table->broadcast(static_cast<uint16_t>(result->packet_id()), result);
    table->add_drill_outlay(kTriggerKind, gold);
    // Coins are booked at their gold value, apart from the gold, which is booked under the fish
    // kind.
    table->add_room_outlay(coin * gold_value_of(kKunCoin));
  }
  // The log takes the kill's own rate, not the one limited to the player's maximum, and has to be
  // written before clear zeroes it.
  if (fish_space::db_log* db = log_db()) {
    fish_space::writeLegendaryFishRoomDetail(*db, static_cast<int32_t>(player->get_player_id()), bulletRate,
                                             kTriggerKind, gold, coin);
  }
  clear();
  return 1;
}

void EggTreasureMgr::finishNow() {
  if (eggId != 0) (void)lottery(kUnaskedIndex);
}

void EggTreasureMgr::heartbeat(double elapsed) {
  if (countDown <= 0.0) return rest_tick();
  countDown -= elapsed;
  if (countDown > 0.0) return;
  countDown = 0.0;
  (void)lottery(kUnaskedIndex);
}

void EggTreasureMgr::exit() {
  // No test for an egg is needed before the call below, since lottery returns 2 when none is
  // pending.
  countDown = 0.0;
  (void)lottery(kUnaskedIndex);
}
