// gold_pools_mgr: the core's per-player manager of the player's gold pools: the recharge,
// special recharge, new-player and special new-player pairs of saved pools. Each pair has a
// dominant pool the hit decision spends and a recessive reserve it never reads; the
// operations fill the pairs and move gold from reserve to budget. It acts on its player's
// saved fields; the player holds it and forwards its named operations to it. Host's
// calling thread only.
#pragma once

namespace fish_space {

class logic_player;

class gold_pools_mgr {
 public:
  explicit gold_pools_mgr(logic_player& player) : player_(player) {}
  gold_pools_mgr(const gold_pools_mgr&) = delete;
  gold_pools_mgr& operator=(const gold_pools_mgr&) = delete;

  // An Odds2_Buff row: below id 1000 a recharge buff adds to the recharge pairs (while the
  // total recharge passes its threshold); from 1000 a new-player buff replaces the
  // new-player pairs.
  void apply_buff(int buff_id);
  // The day's Odds2_DayBuff draw moves from the new-player reserve to its budget.
  void release_day_buff();
  // Once a day, with the gold at 30 % of the day's login gold or more, the recharge
  // reserve moves whole to its budget.
  void check_gold_switch();
  // Once a day on a won draw: a share of every reserve moves to its budget.
  void apply_bankruptcy_conversion();
  // The daily conversion of every reserve: below the limit whole, else a share.
  void convert_hidden_pools();

 private:
  logic_player& player_;
};

}  // namespace fish_space
