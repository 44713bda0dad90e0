// The turret level-up (10111) and torpedo trade (10127 exchange, 10163 compose) handler
// bodies. Each runs in the handler frame of proc_fish_logic.h and answers true. Filed by
// regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

// 15103 to the player. Level L (the host's) rises by one when the next level has a row and
// the current one's first NeedItems entry is paid: held items (used up for UpType 0), else
// the shortfall at DiamondValue (>= 1) each in diamonds, the held stack removed, a kind-3
// consumption record. A step by chance then needs 100 luck points (item 15, all cleared)
// or a roll below UpRate; a failed roll keeps what was paid, adds "UpLevelFaill" luck and
// tells the host (10, 1, 0, 0). Codes: 1 (cur_lv L + 1), 35 no next row, 118 diamonds
// short, 85 failed roll, 2 empty lists, unpriced or unpayable items. A level without a
// row of its own rises for free (logged).
bool on_turret_levelup(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_turret_levelup>& msg);
// 15111 / 16155 to the player: item_use_mgr::torpedo_exchange / torpedo_compose's code and
// the request's values.
bool on_torpedo_exchange(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_torpedo_exchange>& msg);
bool on_torpedo_compose(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_torpedo_compose>& msg);

}  // namespace fish_space
