// What the log writers read of a logic_player (log_player): the player's own view, held
// by the player and found again by logic_player::of_log_view. Host's calling thread only.
#pragma once

#include "game_brinemor/player/logic_player.h"
#include "sshare/db/db_log.h"

namespace fish_space {

class logic_player::player_log_view final : public log_player {
 public:
  explicit player_log_view(logic_player& player) : player_(player) {}
  logic_player& owner() const { return player_; }
  int64_t get_player_id() const override { return player_.get_player_id(); }
  int get_channel() const override { return player_.get_channel(); }
  int get_turret_level() const override { return player_.get_turret_level(); }
  int get_room_id() const override { return player_.get_room_id(); }
  int64_t get_create_time() const override { return player_.get_create_time(); }
  bool is_robot() const override { return player_.is_robot(); }
  int64_t get_gold_value() const override { return player_.get_gold_value(); }
  int64_t get_chip() const override { return player_.get_chip(); }
  int64_t get_item_count(int item_id) const override { return player_.get_item_count(item_id); }
  int64_t get_currency(int kind) const override { return player_.get_currency(kind); }
  Tfield<bool>& day_broken() override { return player_.DayBroken(); }
  Tfield<long long>& shark_outlay() override { return player_.sharkOutlay(); }

 private:
  logic_player& player_;
};

}  // namespace fish_space
