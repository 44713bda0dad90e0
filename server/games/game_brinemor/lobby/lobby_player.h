// The lobby's player until logic_player takes its place: bound to the host player, with
// its own system registry, reading what the play space asks of it (room_player) from the
// host player's attributes. Host's calling thread only.
#pragma once

#include "game_brinemor/lobby/room_player.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"

class lobby_player : public i_game_phandler,
                     public game_sys_mgr,
                     public room_player,
                     public EnableObjPool<lobby_player> {
 public:
  lobby_player();
  void on_attr_change(int32_t, int32_t, int32_t) override {}
  void on_host_state() override {}

  uint32_t get_player_id() const override;
  bool is_robot() const override;
  i_game_player* get_host_player() const override { return get_player().get(); }
  int32_t get_turret_level() const override;
  bool is_no_value_player() const override { return false; }
  int64_t get_mode_gold() const override;
  bool is_max_turret_level() const override;
  const std::vector<int32_t>* get_cur_turret_skills() const override { return nullptr; }
  int32_t get_max_rate() const override;
  double add_contribution(int32_t amount) override { return contribution_ += amount; }
  double get_new_player_contribution() const override { return 0.0; }

 private:
  int64_t attribute(int32_t kind) const;
  double contribution_ = 0.0;
};
