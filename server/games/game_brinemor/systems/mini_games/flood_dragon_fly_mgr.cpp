/*
 * Holds one dimensity value with its bullet rate per player and turns it into palace points when
 * it is drawn. trigger stores both and starts the countdown; a request, the timeout, finishNow or
 * exit then reaches lottery, which pays, tells the table, logs and clears. lottery goes by
 * dimensityScore and the heartbeat by countDown, and clear resets the two together, so a value is
 * paid once.
 */
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"

#include <boost/make_shared.hpp>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/systems/mini_games/mini_game_payout.h"

namespace {

namespace fp = fish_protocols;
using mini_games::table_of;
using mini_games::gold_value_of;

constexpr int32_t kDimensityItem = 28;
constexpr int32_t kFloodDragonReason = 146;


}  // namespace

void FloodDragonFlyMgr::init() {
  clear();
  // Left alone by clear, which resets only the pending draw; lottery uses it to book points as
  // gold.
  dimensityGoldValue = static_cast<int32_t>(gold_value_of(kDimensityItem));
  rest_tick();
}

void FloodDragonFlyMgr::clear() {
  countDown = 0.0;
  dimensityScore = 0;
  bulletRate = 0;
}

void FloodDragonFlyMgr::trigger(int32_t dimensity, int32_t rate, bool /*pointKill*/) {
  dimensityScore = dimensity;
  countDown = kWaitSeconds;
  bulletRate = rate;
  wake_tick();
  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = table_of(player);
  // The value and the clock are set already, so without a table the draw still runs out and pays.
  if (!table) return;
  auto flies = boost::make_shared<fp::packetl2c_bc_trigger_flood_dragon_fly>();
  flies->set_playerid(static_cast<int32_t>(player->get_player_id()));
  table->broadcast(static_cast<uint16_t>(flies->packet_id()), flies);
}

int FloodDragonFlyMgr::lottery() {
  fish_space::item_owner* player = sys_owner(*this);
  if (dimensityScore == 0 || !player) return 2;
  // The value is a percentage of the rate: 15 at rate 50 is 7.5, cut to 7 points.
  const int32_t points = static_cast<int32_t>(dimensityScore * 0.01 * bulletRate);
  // Starts equal to points, so the addpoints sent below are 0 unless the palace call changes it.
  int32_t raised = points;
  play::add_palace_dimensity(player->get_host_player(), points, &raised, kFloodDragonKind, kFloodDragonReason);
  const int32_t player_id = static_cast<int32_t>(player->get_player_id());
  if (fish_space::i_player_table* table = table_of(player)) {
    auto result = boost::make_shared<fp::packetl2c_flood_dragon_fly_lottery_result>();
    result->set_result(1);
    result->set_playerid(player_id);
    result->set_score(dimensityScore);
    result->set_bulletrate(bulletRate);
    result->set_points(points);
    result->set_addpoints(raised - points);
    table->broadcast(static_cast<uint16_t>(result->packet_id()), result);
    table->add_drill_outlay(kFloodDragonKind, static_cast<int64_t>(points) * dimensityGoldValue);
  }
  if (fish_space::db_log* db = log_db()) {
    fish_space::writeLegendaryFishRoomDetail(*db, player_id, bulletRate, kFloodDragonKind, 0, points);
  }
  clear();
  return 1;
}

void FloodDragonFlyMgr::finishNow() {
  // Passing all the time left takes the timeout path at once; away from a table the countdown is
  // left to run.
  if (countDown > 0.0 && table_of(sys_owner(*this))) heartbeat(countDown);
}

void FloodDragonFlyMgr::heartbeat(double elapsed) {
  if (countDown <= 0.0) return rest_tick();
  countDown -= elapsed;
  if (countDown > 0.0) return;
  countDown = 0.0;
  (void)lottery();
}

void FloodDragonFlyMgr::exit() {
  countDown = 0.0;
  (void)lottery();
}
