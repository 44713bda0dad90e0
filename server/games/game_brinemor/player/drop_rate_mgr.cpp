#include "game_brinemor/player/drop_rate_mgr.h"

#include <boost/make_shared.hpp>

#include "fish_logic.pb.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/player/turret_mgr.h"

namespace {
constexpr int32_t kEveryone = 0;  // broadcast_except leaves nobody out
}  // namespace

void DropRateMgr::reqDropRate() {
  fish_space::logic_player* player = sys_player(*this);
  if (!player || player->is_robot()) return;
  const boost::shared_ptr<fish_space::TurretMgr> turrets = player->get_turret_mgr();
  if (!turrets || !turrets->isBulletEmpty()) return;
  auto* table = dynamic_cast<logic_table*>(player->get_table());
  if (!table) return;
  auto reply = boost::make_shared<fish_protocols::packetl2c_req_drop_rate_result>();
  reply->set_id(static_cast<int32_t>(player->get_player_id()));
  reply->set_curgold(player->get_mode_gold());
  reply->set_recvbenefittime(0);
  reply->set_triggergiftid(0);
  (void)table->broadcast_except(reply, kEveryone);
}
