#include "game_brinemor/engine/module_log_systems.h"

#include "sshare/tables/m_itemcfg.h"

std::optional<fish_space::log_item_info> module_log_systems::item_info(int item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  if (!row) return std::nullopt;
  return fish_space::log_item_info{row->mRecord, row->mItemCategory};
}

void plug_log_systems() {
  static module_log_systems systems;  // lives until the process ends
  fish_space::set_log_systems(&systems);
}
