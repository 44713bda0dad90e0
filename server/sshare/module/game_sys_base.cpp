#include "sshare/module/game_sys_base.h"

void game_sys_mgr::regedit_sys(const boost::shared_ptr<game_sys_base>& sys) {
  if (!sys) return;
  uint16_t type = sys->get_sys_type();
  if (systems_.count(type)) return;
  sys->set_owner(this);
  systems_.emplace(type, sys);
  if (type >= by_type_.size()) by_type_.resize(type + 1u, nullptr);
  by_type_[type] = sys.get();
}

void game_sys_mgr::remove_sys(const boost::shared_ptr<game_sys_base>& sys) {
  if (!sys) return;
  const uint16_t type = sys->get_sys_type();
  systems_.erase(type);
  if (type < by_type_.size()) by_type_[type] = nullptr;
}

boost::shared_ptr<game_sys_base> game_sys_mgr::find_sys(uint16_t type) const {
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
  for (auto& entry : systems_) entry.second->heartbeat(elapsed);
}

void game_sys_mgr::new_day_all_sys() {
  for (auto& entry : systems_) entry.second->on_new_day();
}

void game_sys_mgr::exit_all_sys() {
  for (auto& entry : systems_) entry.second->exit();
}
