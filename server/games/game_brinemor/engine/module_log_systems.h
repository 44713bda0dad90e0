// What the log writers (fish_space::db_log) read of the module's own tables and systems:
// the item rows come from M_ItemCFG, the palace's dimensity from its cached records, and a
// torpedo's new count becomes the play event torpedo_count_saved of its player, for
// whichever feature ranks it; the legendary-fish room's records are asked through its
// lookups.
// game_engine::init plugs it in; the remaining questions keep the writers' defaults.
// Game thread only.
#pragma once

#include "sshare/db/db_log.h"

class module_log_systems final : public fish_space::log_systems {
 public:
  // The M_ItemCFG row's "Record" and "ItemCategory"; nothing without a row.
  std::optional<fish_space::log_item_info> item_info(int item_id) override;
  // Fires torpedo_count_saved (the count's low 32 bits) for the player whose log view this
  // is; false for a log_player that is no player's view.
  bool save_player_rank(fish_space::log_player& player, int item_id, int64_t count) override;
  // The dimensity of the player's dragon-palace record kept in memory; nothing without one.
  std::optional<int> dragon_dimensity(int64_t player_id) override;
  // Whether the legendary-fish room holds a cached record of the player.
  bool has_legendary_player(int64_t player_id) override;
};

// Makes the module's log_systems the writers' (set_log_systems); idempotent.
void plug_log_systems();
