// The seating road's handler bodies: the room list (10001), entering a table (10002),
// changing tables (10113) and leaving (10003). Each runs in the handler frame of
// proc_fish_logic.h (bound logic_player found, exceptions recorded), makes its reply and
// takes its systems before it changes anything, and answers the requester only.
// Filed by regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

// The room id a client may ask for: a room id is 16 bits wide.
inline constexpr int32_t kMaxRoomId = 65535;
// The ticket room, whose entry carries the player's remaining play time.
inline constexpr int32_t kTicketRoomId = 10;

// 15001: every room of the lobby in ascending id with its shown count (player_count ×
// "RoomOnlineMultiple" + a draw in ["RoomOnlineMin", "RoomOnlineMax"], wrapping as signed
// 32-bit; the three are read once, a missing row logged once and read as 1, 0, 0) and its
// jackpot (logic_room::get_jackpot); the ticket room adds the player's remaining seconds (saturated to 32 bits).
bool on_get_room_info(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_get_room_info>& msg);
// 15002 {the lobby's join code, the asked roomid, false}; a roomid outside 0..65535 gets 2
// without asking the lobby. Seated: then on_room_enter(roomid) and the play-time start. A
// room whose rules say the seat waits (room_rules::seat_waits) is joined and answered once
// its read of the player's record has answered.
bool on_enter_table(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_enter_table>& msg);
// 15105: no result when the player sits nowhere; 2 when the room has no other table that
// takes a player or forbids changing (the seat kept); else the new table's answer (1, or
// 2 with the player at no table).
bool on_change_table(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                     const boost::shared_ptr<fish_protocols::packetc2l_change_table>& msg);
// Seated: leaves, sends 15003 with the balances after the leave, then on_room_leave(room)
// and the play-time end. A seated line: at no table the frame answers nothing.
bool on_leave_table(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_leave_table>& msg);

// A Fish_BaseInfo "Value" read at the first get() and kept for the module's life; a missing
// row is logged once (a table error) and reads as `fallback`.
class kept_base_info {
 public:
  kept_base_info(const char* key, int32_t fallback) : key_(key), fallback_(fallback) {}
  int32_t get();

 private:
  const char* key_;
  int32_t fallback_;
  int32_t value_ = 0;
  bool read_ = false;
};

// Seconds as a 32-bit count, truncated toward zero; out of range saturates, NaN reads 0.
int32_t saturated_seconds(double seconds);
// count × multiple + extra in 32-bit two's complement.
int32_t shown_count(uint16_t count, int32_t multiple, int32_t extra);
// shown_count with a fresh draw in [low, high] (the bounds swapped when high is lower).
int32_t draw_shown_count(uint16_t count, int32_t multiple, int32_t low, int32_t high);

}  // namespace fish_space
