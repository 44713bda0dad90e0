/*
 * Answers a drop-rate request with the player's gold, alms wait and offered gift. It goes on only
 * for a seated player who is no robot and whose turret manager reports its bullets empty;
 * otherwise no reply is sent. The request is not a plain read: at zero gold it can start the wait
 * and trigger a gift offer through BenefitsMgr.
 */
#include "game_brinemor/player/drop_rate_mgr.h"

#include <boost/make_shared.hpp>

#include "fish_logic.pb.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/turret/turret_mgr.h"

namespace {
constexpr int32_t kEveryone = 0;  // send_to_seats leaves nobody out
}  // namespace

void DropRateMgr::sendDropRate() {
  fish_space::item_owner* player = sys_owner(*this);
  if (!player || player->is_robot()) return;
  const boost::shared_ptr<fish_space::TurretMgr> turrets = player->get_turret_mgr();
  if (!turrets || !turrets->isBulletEmpty()) return;
  fish_space::i_player_table* table = player->get_table();
  if (!table) return;
  const int64_t gold = player->get_mode_gold();
  int64_t wait_seconds = 0;
  // Stays 0 in the reply unless startAlmsWait offers a gift, because that call writes the ID only
  // then.
  int gift_id = 0;
  // A bankrupt player outside the chip rooms starts its alms wait (and may be offered a gift).
  if (gold == 0 && !play::rules_of_player(*player).pays_in_chips()) {
    if (const boost::shared_ptr<BenefitsMgr> alms = player->get_systems()->get_sys<BenefitsMgr>())
      wait_seconds = alms->startAlmsWait(&gift_id);
  }
  auto reply = boost::make_shared<fish_protocols::packetl2c_req_drop_rate_result>();
  reply->set_id(static_cast<int32_t>(player->get_player_id()));
  reply->set_curgold(gold);
  reply->set_recvbenefittime(static_cast<int32_t>(wait_seconds));
  reply->set_triggergiftid(gift_id);
  (void)table->send_to_seats(static_cast<uint16_t>(reply->packet_id()), reply, kEveryone);
}
