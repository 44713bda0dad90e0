/*
 * Answers the treasure hunt's requests by turning each into calls on SouthSeaTreasureHuntSys and
 * copying the outcome into a protobuf reply. Each handler makes its reply, looks up the system,
 * fills in what it can and sends once, also when the system refuses. No state is kept here:
 * records, charges and prizes belong to the system, and the notices are read from its notice
 * manager. The macro list at the end ties each request type to its handler.
 */
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_packets.h"

#include <cstdint>

#include "fish_bombfairyland.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_th_notices.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"

namespace fish_space {
namespace {

using fish_treasure_hunt::TreasureHuntRoom;

// The gates and the one-time gift are decided in firstEnter; a null player is passed on as it is
// and comes back as kRefused.
bool on_enter_check(const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_enter_southsea_treasurehunt>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_enter_southsea_treasurehunt_result>();
  auto hunt = require_sys<SouthSeaTreasureHuntSys>(*GlobalSysMgr::get_instance());
  // Must start at 0, because firstEnter leaves it untouched when a gate refuses or the record is
  // still being read.
  int32_t gift = 0;
  reply->set_result(hunt->firstEnter(fish_space::item_owner_or_null(bound_player(host).get()), &gift));
  if (gift > 0) reply->set_sendcoppercount(gift);
  (void)host->send_msg(reply);
  return true;
}

// Lists only the rooms the record holds, which are those entered at least once. A room whose hunt
// is finished stays listed with state 0, and a player whose record is not loaded yet gets an empty
// list.
bool on_room_states(const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_southsea_treasurehunt_get_info>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_southsea_treasurehunt_get_info_result>();
  auto hunt = require_sys<SouthSeaTreasureHuntSys>(*GlobalSysMgr::get_instance());
  if (const auto record = hunt->getPlayer(low_id(*host))) {
    for (uint32_t i = 0; i < record->roomList->size(); ++i) {
      const auto room = boost::static_pointer_cast<TreasureHuntRoom>(record->roomList->at(i));
      if (!room) continue;
      fish_protocols::STRoomstate* row = reply->add_roomlist();
      row->set_roomid(static_cast<int32_t>(room->get_int(TreasureHuntRoom::roomId)));
      row->set_state(static_cast<int32_t>(room->get_int(TreasureHuntRoom::curState)));
    }
  }
  (void)host->send_msg(reply);
  return true;
}

// enterRoom both checks and charges, so this request can cost the player items or diamonds. Room
// and way are echoed on refusal as well, which lets the client match the answer to what it asked.
bool on_room_enter(const boost::shared_ptr<i_game_player>& host,
                   const boost::shared_ptr<fish_protocols::packetc2l_southsea_treasurehunt_enter>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_southsea_treasurehunt_enter_result>();
  auto hunt = require_sys<SouthSeaTreasureHuntSys>(*GlobalSysMgr::get_instance());
  if (fish_space::item_owner* player = fish_space::item_owner_of(host.get())) {
    reply->set_result(hunt->enterRoom(player, msg->roomid(), msg->enterway()));
    reply->set_roomid(msg->roomid());
    reply->set_enterway(msg->enterway());
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_hunt_draw(const boost::shared_ptr<i_game_player>& host,
                  const boost::shared_ptr<fish_protocols::packetc2l_southsea_treasurehunt_lottery>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_southsea_treasurehunt_lottery_result>();
  auto hunt = require_sys<SouthSeaTreasureHuntSys>(*GlobalSysMgr::get_instance());
  if (fish_space::item_owner* player = fish_space::item_owner_of(host.get())) {
    int32_t reward_id = 0;
    play::stat_items prizes;
    const int32_t result = hunt->startHuntTreasure(player, msg->roomid(), msg->enterway(), &reward_id, &prizes);
    // The reward id and prizes are copied on success only: startHuntTreasure may already have
    // written reward_id when it refuses, for instance because the drawn row is gone.
    if (result == SouthSeaTreasureHuntSys::kSuccess) {
      reply->set_rewardid(reward_id);
      // One row for each entry paid, with the count actually rolled, not the range in the table.
      for (const play::stat_item& prize : prizes) {
        fish_protocols::msg_item* item = reply->add_rewardlist();
        item->set_item_id(prize.item_id);
        item->set_item_count(prize.count);
      }
    }
    reply->set_result(result);
    reply->set_roomid(msg->roomid());
    reply->set_enterway(msg->enterway());
  }
  (void)host->send_msg(reply);
  return true;
}

// Every notice of the room, oldest first; lastId is only echoed. A room without a list
// (outside 1 to 4) answers none.
bool on_notice_list(const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_get_southsea_treasurehunt_notice>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_get_southsea_treasurehunt_notice_result>();
  auto hunt = require_sys<SouthSeaTreasureHuntSys>(*GlobalSysMgr::get_instance());
  // The pointer leads into the manager's live list, so it is used within this call and not kept; a
  // new prize may drop the front element.
  if (const fish_treasure_hunt::notice_list* notices = hunt->getNoticeMgr().getNoticeList(msg->roomid())) {
    for (const fish_treasure_hunt::THNoticeRecord& notice : *notices) {
      fish_protocols::MTreasureHuntNoticeInfo* row = reply->add_noticelist();
      row->set_nickname(listed_name(*host, notice.playerId, notice.nickname));
      row->set_itemid(notice.itemId);
      row->set_count(notice.count);
    }
  }
  reply->set_roomid(msg->roomid());
  reply->set_lastid(msg->lastid());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define SOUTH_SEA_TREASURE_HUNT_PACKETS(REQUEST, REPLY)                                  \
  REQUEST(packetc2l_enter_southsea_treasurehunt, on_enter_check, any_host)              \
  REPLY(packetl2c_enter_southsea_treasurehunt_result)                                    \
  REQUEST(packetc2l_southsea_treasurehunt_get_info, on_room_states, any_host)           \
  REPLY(packetl2c_southsea_treasurehunt_get_info_result)                                 \
  REQUEST(packetc2l_southsea_treasurehunt_enter, on_room_enter, any_host)               \
  REPLY(packetl2c_southsea_treasurehunt_enter_result)                                    \
  REQUEST(packetc2l_southsea_treasurehunt_lottery, on_hunt_draw, any_host)              \
  REPLY(packetl2c_southsea_treasurehunt_lottery_result)                                  \
  REQUEST(packetc2l_get_southsea_treasurehunt_notice, on_notice_list, any_host)         \
  REPLY(packetl2c_get_southsea_treasurehunt_notice_result)

// Expands the list above into the function that the feature declaration points to. A new request
// needs its handler and its line in the list.
BRINE_PACKET_LIST(south_sea_treasure_hunt_packet_lines, SOUTH_SEA_TREASURE_HUNT_PACKETS)
