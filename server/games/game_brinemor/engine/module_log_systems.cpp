/*
 * Answers the log writers' questions from the module's item table and cached play records, and
 * turns a saved torpedo count into a play event. Missing data gives an empty or false answer, not
 * an error.
 */
#include "game_brinemor/engine/module_log_systems.h"

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/legendary_record.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/play_events.h"
#include "sshare/tables/m_itemcfg.h"

std::optional<fish_space::log_item_info> module_log_systems::item_info(int item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  if (!row) return std::nullopt;
  return fish_space::log_item_info{row->mRecord, row->mItemCategory};
}

bool module_log_systems::save_player_rank(fish_space::log_player& player, int item_id, int64_t count) {
  fish_space::logic_player* found = fish_space::logic_of(player);
  if (!found) return false;
  // The event carries a reference to the player. True only says that it was fired, not that a
  // listener acted on it.
  play::fire(play::torpedo_count_saved{*found, item_id, static_cast<int32_t>(count)});
  return true;
}

std::optional<int> module_log_systems::dragon_dimensity(int64_t player_id) {
  return play::cached_palace_dimensity(static_cast<player_id_t>(player_id));
}

bool module_log_systems::has_legendary_player(int64_t player_id) { return play::has_legendary_record(player_id); }

void plug_log_systems() {
  static module_log_systems systems;  // lives until the process ends
  fish_space::set_log_systems(&systems);
}
