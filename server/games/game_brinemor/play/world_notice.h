// The world notice sender: the host's pattern for a key, filled with the winner's VIP
// prefix, nickname and the caller's arguments, sent as a notice of type 198 through the
// winner's host player. The scene's big-win notices and the golden-fish lottery use it.
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "game_brinemor/play/player_identity.h"

namespace fish_space {

using notice_arg = std::variant<std::string, int64_t>;

// Without a host player or a pattern nothing is sent; a pattern that does not fit the
// arguments is logged and nothing is sent.
void send_world_notice(const play::player_identity& player, const char* key, std::initializer_list<notice_arg> args);

// A ticket count shown in units of 100 with two decimals, followed by the ticket unit.
std::string ticket_text(int32_t ticket);

}  // namespace fish_space
