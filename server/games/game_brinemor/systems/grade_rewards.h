// grade_rewards: what a grade ranking sends out: the notice of a player's rise in the day's
// ranking and a settlement's reward mails. The texts are the host's
// (i_game_ehandler::get_text); notices go through the world notice sender, mails through
// the host (i_game_ehandler::send_mail), and the tickets a mail gives lower the player's
// contribution through the started lobby. A room configures them with its keys and its
// reward rows. Game thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "game_brinemor/play/world_notice.h"

class i_game_player;

namespace grade {

// The rise notice: the host text of `key` as the pattern, fed with the "[Vip<vip>]" tag
// (empty for a VIP level of 0), the nickname and then `args`, sent as a world notice
// (kind 198) through the host player. Nothing without a host player or a text for the
// key; a pattern that does not fit is logged and dropped.
void send_rank_notice(i_game_player* host, const char* key, int32_t vip, const std::string& nickname,
                      std::initializer_list<fish_space::notice_arg> args);

// A ranking's reward mails: their text keys, the mail's reason and the room, whose id
// makes each mail's key "room_<room_id>_rank_<rank>"; with a fixed key set, every mail of
// the call carries that key instead. Without lowers_contribution, the tickets a mail gives
// leave the contribution as it is.
struct reward_mail_texts {
  const char* title_key = "";
  const char* sender_key = "";
  const char* content_key = "";
  int32_t reason = 0;
  int32_t room_id = 0;
  std::optional<std::string> fixed_key = std::nullopt;
  bool lowers_contribution = true;
};

// One rewarded place: the player, its rank, its reward pairs (item id, count, flat) and
// the values the content pattern is fed with, in order; with title values, the title is a
// pattern fed with them the same way.
struct rewarded_place {
  int32_t player_id = 0;
  int rank = 0;
  std::vector<int32_t> rewards;
  std::vector<fish_space::notice_arg> content_args;
  std::vector<fish_space::notice_arg> title_args = {};
};

// Mails every place its rewards: title, sender and content from the host texts (a text
// missing is empty; a title or content pattern that does not fit its values goes out as it
// stands, with an error line), the pairs as mail_items (a trailing odd value is ignored),
// reason and key as configured. Then, unless switched off, the place's tickets (item 3)
// lower its contribution (logic_lobby::add_contribution). The
// host gives a mail no answer: every mail handed to it counts as sent. Returns the mails
// sent; none without the host's handler.
int send_reward_mails(const reward_mail_texts& texts, const std::vector<rewarded_place>& places);

}  // namespace grade
