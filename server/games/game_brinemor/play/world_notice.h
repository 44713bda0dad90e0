// The world notice sender: the host's pattern for a key, filled with the winner's VIP
// prefix, nickname and the caller's arguments, sent as a notice of type 198 through the
// winner's host player. The scene's big-win notices, the golden-fish lottery and the grade
// rooms' rank notices use it. Host's calling thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "game_brinemor/play/player_identity.h"

class i_game_player;

namespace fish_space {

using notice_arg = std::variant<std::string, int64_t>;

// Without a host player or a pattern nothing is sent; a pattern that does not fit the
// arguments is logged and nothing is sent.
void send_world_notice(const play::player_identity& player, const char* key, std::initializer_list<notice_arg> args);
// The same with the pattern given (a host text of `key`) and the prefix and nickname of
// the notice's subject: the prefix "[Vip<vip>]" for a VIP level above 0, else empty.
// Without a host player nothing is sent; a pattern that does not fit is logged and dropped.
void send_world_notice_pattern(i_game_player* host, const std::string& pattern, const char* key, int32_t vip,
                               const std::string& nickname, std::initializer_list<notice_arg> args);

// A ticket count shown in units of 100 with two decimals, followed by the ticket unit.
std::string ticket_text(int32_t ticket);

}  // namespace fish_space
