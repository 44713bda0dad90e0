// The player's id where it crosses the module's folders: the host's whole 64-bit id
// (i_game_player::get_player_id), by which the lobby keys its players. The host's
// interfaces, the protocol's messages and the stored documents keep their own forms; the
// module converts at those edges.
#pragma once

#include <cstdint>

using player_id_t = int64_t;
