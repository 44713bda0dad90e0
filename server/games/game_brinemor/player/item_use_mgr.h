// item_use_mgr: the core's per-player manager of the item use (the bag's use with the
// cards bought on the spot and the free cards of the room), the torpedo trades, the leave
// settlements of the drill and the unopened torpedoes, and the bankruptcy check. It acts
// on its player through the player's operations; the player holds it and forwards its
// named operations to it. Host's calling thread only.
#pragma once

#include <cstdint>

namespace fish_space {

class logic_player;
struct use_item_context;

class item_use_mgr {
 public:
  explicit item_use_mgr(logic_player& player) : player_(player) {}
  item_use_mgr(const item_use_mgr&) = delete;
  item_use_mgr& operator=(const item_use_mgr&) = delete;

  // One use of a bag item, an e_msg_result_def code: 2 without a bag or while the drill
  // blocks the item; a card not held is used free (the room's free cards) or bought with
  // diamonds on the spot (111 while its skill runs, 118 short of diamonds), and a refused use
  // gives the purchase back. A done use of a held item counts task 1 (the lock card also
  // the new player's step 11). out_count gets the units used.
  int handle_use_item(int32_t item_id, int32_t* out_count, use_item_context* context);
  // Torpedo trades (reason 100 / 92): 1 done; a refusal changes nothing (2, 75, 86; 0 when
  // the bag refuses bought torpedoes); a failed second step gives the first one back.
  int torpedo_compose(int32_t recipe_id, int32_t count);
  int torpedo_exchange(int32_t item_id, int32_t count, int32_t type);
  // 1 removed, 2 not held.
  int remove_item(int32_t item_id, int32_t reason);
  // Seated with no bullet in flight and no gold: the room's bankruptcy record and the
  // first visit's bankruptcy report.
  void check_bankrupt();
  // On leave: a held drill is taken and paid by the fish it dropped from, with its mail;
  // the unopened torpedoes 1005 and 1006 are taken and paid by their draw, with theirs.
  void settle_drill_on_leave();
  void calRandGoldInBag();

 private:
  logic_player& player_;
};

// The item use of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
item_use_mgr& item_use_of(logic_player& player);

}  // namespace fish_space
