/*
 * Turns the host's player events into calls on the bound player or the lobby, and schedule changes
 * into room spawner rows. The item handlers first resolve event.player to an item_owner, which may
 * be null, and then branch on the item id and the sign of the count. A schedule change takes two
 * passes: refresh_out_fish hands the rooms their new lists and collects those that took them, and
 * then the collected rooms have their tables reloaded.
 */
#include "game_brinemor/systems/activity_events/activity_events.h"

#include <limits>
#include <map>
#include <vector>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/lobby/room_spawn_rows.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/tables/fish_normaloutfishactivitycfg.h"
#include "msg_type_def.pb.h"
#include "sshare/frame/logger.h"

namespace activity_events {

namespace {
constexpr int kUseDone = 1;  // item_owner::use_item's answer when it took the items
}  // namespace

void on_player_levels_added(play::player_levels_added& event) {
  fish_space::item_owner* player = fish_space::item_owner_or_null(event.player);
  if (player && !player->is_robot()) player->gain_player_levels(event.count);
}

void on_item_synced(play::item_synced& event) {
  fish_space::item_owner* player = fish_space::item_owner_or_null(event.player);
  // The contribution item is settled before the host player check below, so a player who is not
  // bound still gets the change through the lobby under the plain player id. Moving this branch
  // below that check would lose those changes.
  if (event.item_id == kContributionItem) {
    if (player) {
      (void)player->add_to_bag(event.item_id, event.count, event.reason, event.text);
    } else if (lobby_reloads* lobby = lobby_reloads::started()) {
      (void)lobby->add_contribution(event.player_id, event.count);
    }
    return;
  }
  if (!event.host_player) {
    get_logger()->infoFmt("用户同步道具失败 iplayer = nullptr itemID = %d reason = %d", event.item_id, event.reason);
    return;
  }
  if (!player) return;
  if (event.count < 0) {
    // A count of -5 is taken as 5. The lowest int32 has no positive counterpart and negating it
    // would overflow, so 2147483647 is taken instead.
    const int32_t taken =
        event.count == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -event.count;
    (void)player->use_item(event.item_id, taken, event.reason);
  } else {
    (void)player->add_to_bag(event.item_id, event.count, event.reason, event.text);
  }
}

void on_item_consume_asked(play::item_consume_asked& event) {
  fish_space::item_owner* player = fish_space::item_owner_or_null(event.player);
  if (!player) return;
  int32_t result = msg_type_def::e_rmt_success;
  if (event.count < 0) {
    result = msg_type_def::e_rmt_fail;
  } else if (player->get_item_count(event.item_id) < event.count) {
    result = msg_type_def::e_rmt_item_not_enough;
  } else if (event.count > 0 && player->use_item(event.item_id, event.count, kConsumeReason) != kUseDone) {
    result = msg_type_def::e_rmt_fail;
  }
  player->answer_consume_request(result, event.item_id, event.count, event.text);
}

void refresh_out_fish(const std::set<int32_t>& activity_ids, int32_t state, std::set<int32_t>* touched) {
  // The table's rows in ascending "ID".
  std::map<int32_t, const Fish_NormalOutFishActivityCFGData*> rows;
  for (const auto& [id, row] : Fish_NormalOutFishActivityCFG::instance()->getMapData()) rows.emplace(id, &row);
  std::map<int32_t, std::vector<Fish_NormalOutFishCFGData>> rooms;
  for (int32_t activity_id : activity_ids) {
    for (const auto& [id, row] : rows) {
      if (row->mActivityId != activity_id) continue;
      for (int32_t room_id : row->mRoomList) {
        // The lookup creates the room's entry even when state is 0. That empty list must reach
        // set_room_activity_rows, or the room would keep the rows of the ended activity.
        std::vector<Fish_NormalOutFishCFGData>& list = rooms[room_id];
        if (state != 0) list.push_back(out_fish_row_of(*row));
      }
    }
  }
  lobby_reloads* lobby = lobby_reloads::started();
  for (const auto& [room_id, list] : rooms) {
    // Without a started lobby each named room ends up in the log and none in `touched`, so no
    // reload follows.
    if (!lobby || !lobby->set_room_activity_rows(room_id, list)) {
      get_logger()->errorFmt("onEventActivityStateChange, refreshNormalOutFish, cannot find roomid:%d", room_id);
      continue;
    }
    if (touched) touched->insert(room_id);
  }
}

void on_activity_state_changed(play::activity_state_changed& event) {
  std::set<int32_t> touched;
  refresh_out_fish(event.activity_ids, event.state, &touched);
  // Reloading waits until the lists of all the event's rooms are set. A room named by several
  // activities appears once in the set.
  if (lobby_reloads* lobby = lobby_reloads::started()) {
    for (int32_t room_id : touched) (void)lobby->reload_room_tables(room_id);
  }
  for (int32_t activity_id : event.activity_ids) {
    get_logger()->infoFmt("活动[ %d ] %s, 刷了鱼表", activity_id, event.state > 0 ? "开始" : "结束");
  }
}

}  // namespace activity_events
