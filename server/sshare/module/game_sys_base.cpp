#include "sshare/module/game_sys_base.h"

void game_sys_base::heartbeat(double) {
  // Only a registry owns its systems (set_owner is called by regedit_sys alone).
  if (owner_) static_cast<game_sys_mgr*>(owner_)->rest(this);
}

void game_sys_mgr::regedit_sys(const boost::shared_ptr<game_sys_base>& sys) {
  if (!sys) return;
  uint16_t type = sys->get_sys_type();
  if (systems_.count(type)) return;
  sys->set_owner(this);
  systems_.emplace(type, sys);
  if (type >= by_type_.size()) {
    by_type_.resize(type + 1u, nullptr);
    ticking_.resize(type + 1u, nullptr);
  }
  by_type_[type] = sys.get();
  ticking_[type] = sys.get();
}

void game_sys_mgr::remove_sys(const boost::shared_ptr<game_sys_base>& sys) {
  if (!sys) return;
  const uint16_t type = sys->get_sys_type();
  systems_.erase(type);
  if (type < by_type_.size()) {
    by_type_[type] = nullptr;
    ticking_[type] = nullptr;
  }
}

void game_sys_mgr::rest(game_sys_base* sys) {
  const uint16_t type = sys->get_sys_type();
  if (type < ticking_.size() && ticking_[type] == sys) ticking_[type] = nullptr;
}

boost::shared_ptr<game_sys_base> game_sys_mgr::find_sys(uint16_t type) const {
  // The index answers "none" without the tree, and most lookups of a player's registry
  // name one of its few systems.
  if (!peek_sys(type)) return {};
  auto found = systems_.find(type);
  return found == systems_.end() ? boost::shared_ptr<game_sys_base>() : found->second;
}

void game_sys_mgr::init_all_sys() {
  for (auto& entry : systems_) entry.second->init();
}

void game_sys_mgr::load_all_sys() {
  for (auto& entry : systems_) (void)entry.second->load();
}

void game_sys_mgr::create_all_sys() {
  for (auto& entry : systems_) entry.second->create_new();
}

void game_sys_mgr::heartbeat_all_sys(double elapsed) {
  // The index holds the systems in ascending type id, the map's order, in one contiguous
  // list: the tick of every player walks it rather than the tree, and skips the systems
  // whose tick is known to do nothing, without touching them. It is read again at each
  // step, so a tick that registers or removes a system is seen as the map walk would.
  for (std::size_t type = 0; type < ticking_.size(); ++type) {
    if (game_sys_base* sys = ticking_[type]) sys->heartbeat(elapsed);
  }
}

void game_sys_mgr::new_day_all_sys() {
  for (auto& entry : systems_) entry.second->on_new_day();
}

void game_sys_mgr::exit_all_sys() {
  for (auto& entry : systems_) entry.second->exit();
}
