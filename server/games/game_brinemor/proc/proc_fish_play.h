// The play road's handler bodies: the scene on sitting down (10100), a shot (10103), a
// hit on one fish (10104) and on several (10108), the fish lock (10109), the cannon rate
// (10102), the room rate (10205), the bullet power (10229) and the gold sync (10126).
// Each runs in the handler frame of proc_fish_logic.h (bound logic_player found,
// exceptions recorded) and answers true; a request the player's state refuses changes
// nothing. Filed by regedit_fish_logic_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "fish_logic.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;
struct fire_info;

// The starter gift of the medium grade room: once per player (bit kStarterGiftBit of
// "NewPlayerCheckMap"), for accounts created after kStarterGiftCreatedAfter.
inline constexpr long long kStarterGiftBit = 0x8000;
inline constexpr int64_t kStarterGiftCreatedAfter = 1598925599;
inline constexpr int32_t kStarterGiftReason = 160;

// The shot as the player and the scene take it: an absent room rate or power (robots send
// neither) reads 1, the power keeps its low 8 bits, an absent exParam gives item and fish 0.
fire_info fire_info_of(const fish_protocols::packetc2l_manual_fire& msg);

// Seated: the starter gift (16219, then the items) when due, then 15100 with the table's
// scene, the active skills 1 and 2 and the alms state. A seated line.
bool on_get_scene_info(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_get_scene_info>& msg);
// logic_player::fire, which tells the table how the shot went.
bool on_manual_fire(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_manual_fire>& msg);
// With a live bullet: the scene settles the hit, then an ordinary bullet still live (no
// drill, no score cap) is removed and its shot accounted once. Else nothing.
bool on_hit_fish(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_hit_fish>& msg);
// Seated: the scene's multi-fish hit, then the bullet is removed (for id 0, the capped
// bullet the scene settled); the shot is accounted only for a bullet that was live before
// the hit, or for id 0.
bool on_hit_fishs(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                  const boost::shared_ptr<fish_protocols::packetc2l_hit_fishs>& msg);
// logic_player::lock_fish, which answers with 15216.
bool on_lock_fish(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                  const boost::shared_ptr<fish_protocols::packetc2l_lock_fish>& msg);
// logic_player::change_rate; the scene announces a rate it takes, a refusal is silent.
bool on_change_rate(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_change_rate>& msg);
// 16190 {the change's result, the room rate in force after it}.
bool on_change_room_rate(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_change_room_rate>& msg);
// 16235 {the change's result, the bullet power in force after it}.
bool on_change_bullet_power(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                            const boost::shared_ptr<fish_protocols::packetc2l_change_bullet_power>& msg);
// The pending currency changes go to the host now. Nothing is answered. A seated line.
bool on_sync_gold(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                  const boost::shared_ptr<fish_protocols::packetc2l_sync_gold>& msg);

}  // namespace fish_space
