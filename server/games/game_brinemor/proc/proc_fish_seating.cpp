/*
 * Builds the room list and moves players into, between and out of tables, answering through the
 * requesting host player. Whatever can fail without touching the player, such as making the reply
 * or finding the statistics system, comes before the seat changes. Entering has two paths, at once
 * or after a pending read, and both end in answer_enter. The online settings are module-wide and
 * keep the values of their first read.
 */
#include "game_brinemor/proc/proc_fish_seating.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "msg_type_def.pb.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {
namespace {

// With all three rows missing the list shows the true count: count × 1 + 0.
kept_base_info g_online_multiple{"RoomOnlineMultiple", 1};
kept_base_info g_online_min{"RoomOnlineMin", 0};
kept_base_info g_online_max{"RoomOnlineMax", 0};

// Throws instead of returning null, so callers use the reference unchecked; the caller's frame or
// try block records the error.
logic_lobby& lobby_of(const logic_player& player) {
  logic_lobby* lobby = player.get_lobby();
  if (!lobby) throw std::runtime_error("player " + std::to_string(player.get_player_id()) + " is outside the lobby");
  return *lobby;
}

}  // namespace

// read_ is set even when the row is missing, which keeps the error to one log line and makes the
// fallback permanent.
int32_t kept_base_info::get() {
  if (!read_) {
    const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key_);
    value_ = row ? row->mValue : fallback_;
    read_ = true;
  }
  return value_;
}

// NaN is tested first because it fails both comparisons and would reach the cast, where the result
// is undefined. The limits are exact as doubles: 3e9 gives 2147483647, and -1.9 gives -1.
int32_t saturated_seconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (seconds <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(seconds);
}

// Works in unsigned arithmetic because signed overflow is undefined. 65535 × 40000 is 2621400000,
// which comes back as -1673567296; a negative extra also works, 3 × 2 + (-1) giving 5.
int32_t shown_count(uint16_t count, int32_t multiple, int32_t extra) {
  return static_cast<int32_t>(static_cast<uint32_t>(count) * static_cast<uint32_t>(multiple) +
                              static_cast<uint32_t>(extra));
}

int32_t draw_shown_count(uint16_t count, int32_t multiple, int32_t low, int32_t high) {
  return shown_count(count, multiple, enable_random<mt19937>::get_instance()->rand(low, high));
}

bool on_get_room_info(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_get_room_info>&) {
  auto reply = require_reply<fish_protocols::packetl2c_get_room_info_result>();
  const int32_t multiple = g_online_multiple.get();
  const int32_t low = g_online_min.get();
  const int32_t high = g_online_max.get();
  // Held by value with shared pointers, so the rooms stay alive through the loop whatever happens
  // to the lobby's own map.
  const std::map<int32_t, boost::shared_ptr<logic_room>> rooms = lobby_of(player).get_rooms();

  reply->mutable_rooms()->Reserve(static_cast<int>(rooms.size()));
  for (const auto& [id, room] : rooms) {
    if (!room) continue;
    fish_protocols::msg_room_info* info = reply->add_rooms();
    info->set_roomid(room->get_room_id());
    // Drawn anew for each room and each request, so with different bounds the shown number can
    // change while the real count stands still.
    info->set_player_count(draw_shown_count(static_cast<uint16_t>(room->get_player_count()), multiple, low, high));
    info->set_jackpot(room->get_jackpot());
    // Without a value the field stays unset, which differs from a reported 0.
    if (const std::optional<double> left = play::rules_of_room(room->get_room_id()).left_play_seconds(player))
      info->set_leftsecond(saturated_seconds(*left));
  }
  (void)host->send_msg(reply);
  return true;
}

namespace {

// Seats the player in the room through the lobby and answers the request.
void answer_enter(logic_player& player, i_game_player& host, int32_t room_id) {
  auto reply = require_reply<fish_protocols::packetl2c_enter_table_result>();
  boost::shared_ptr<PlayerStatMgr> stats = require_sys<PlayerStatMgr>(player);
  // Starts as a failure, so a room id out of range is answered without reaching the lobby.
  int code = msg_type_def::e_rmt_fail;
  if (room_id >= 0 && room_id <= kMaxRoomId) code = lobby_of(player).join_room(host.get_player_id(), room_id, 0);
  // A veto may carry a code outside the schema's list; the field keeps the number.
  reply->set_result(static_cast<msg_type_def::e_msg_result_def>(code));
  reply->set_roomid(room_id);
  reply->set_isrecvgemreward(false);
  (void)host.send_msg(reply);
  // The reply is sent before the room notice and the play-time start, and both are skipped when
  // the join was refused.
  if (code == msg_type_def::e_rmt_success) {
    host.on_room_enter(room_id);
    stats->onEnterTable();
  }
}

}  // namespace

bool on_enter_table(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_enter_table>& msg) {
  // The two calls below discard their results on purpose: a reply or statistics system that cannot
  // be had ends the request here, before any read is waited for.
  const int32_t room_id = msg->roomid();
  (void)require_reply<fish_protocols::packetl2c_enter_table_result>();
  (void)require_sys<PlayerStatMgr>(player);
  if (room_id >= 0 && room_id <= kMaxRoomId) {
    // A room whose record of the player is still being read seats him once it is read: a
    // player who left meanwhile, or sat elsewhere, is answered by the lobby as then.
    std::function<void()> seated = [held = boost::weak_ptr<i_game_player>(host), room_id] {
      // The host is held weakly so a pending read does not keep it alive. The logic player is
      // looked up again because the one from the request may be gone by now.
      const boost::shared_ptr<i_game_player> again = held.lock();
      logic_player* waiting = logic_of(again.get());
      if (!waiting || !waiting->get_lobby()) return;
      try {
        answer_enter(*waiting, *again, room_id);
      } catch (const std::exception& e) {
        // The handler has returned by the time the read answers, so its frame cannot catch this
        // exception.
        get_logger()->errorFmt("enter table %d, answered after its read: %s", room_id, e.what());
      }
    };
    // True means the callback will give the answer; going on from here would seat and answer the
    // player twice.
    if (play::rules_of_room(room_id).seat_waits(player, seated)) return true;
  }
  answer_enter(player, *host, room_id);
  return true;
}

bool on_change_table(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                     const boost::shared_ptr<fish_protocols::packetc2l_change_table>&) {
  auto reply = require_reply<fish_protocols::packetl2c_change_table_result>();
  // A null result covers both no table and a table of another type; the reply then goes out with
  // its result unset.
  auto* table = dynamic_cast<logic_table*>(player.get_table());
  if (!table) {
    (void)host->send_msg(reply);
    return true;
  }
  logic_room* room = as_logic_room(table->get_room());
  // Goes into the search as the current table's id and is used afterwards as the table to enter.
  uint16_t other = table->get_table_id();
  const Fish_RoomCFGData* cfg = room ? room->get_room_cfg() : nullptr;
  // Every refusal is decided before leave_table, since the old seat is not restored if entering
  // the new table fails.
  if (!room || !room->find_free_table(other) || !cfg || !cfg->mChangeTable) {
    reply->set_result(msg_type_def::e_rmt_fail);
  } else {
    player.leave_table(true);
    const int code = room->enter_table(player, other, 1);
    reply->set_result(code == msg_type_def::e_rmt_success ? msg_type_def::e_rmt_success : msg_type_def::e_rmt_fail);
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_leave_table(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_leave_table>&) {
  // A seated line: the frame found the table.
  i_player_table* table = player.get_table();
  auto reply = require_reply<fish_protocols::packetl2c_leave_table_result>();
  boost::shared_ptr<PlayerStatMgr> stats = require_sys<PlayerStatMgr>(player);
  // Read while the player is still seated: the room id is needed after leave_table, when the table
  // may no longer be his. A missing row gives 0.
  const Fish_RoomCFGData* cfg = table->get_room_cfg();
  const int32_t room_id = cfg ? cfg->mRoomID : 0;
  player.leave_table(false);
  reply->set_sync_gold(player.get_gold_value());
  reply->set_syncdbchip(static_cast<int32_t>(player.get_chip()));
  reply->set_playerexp(player.Exp().get());
  (void)host->send_msg(reply);
  host->on_room_leave(room_id);
  stats->addPlayTime();
  return true;
}

}  // namespace fish_space
