#include "sshare/module/game_sys_base.h"

#include <algorithm>

// The default tick has nothing to do, ever.
void game_sys_base::heartbeat(double) { rest_tick(); }

void game_sys_base::rest_tick() {
  // Only a registry owns its systems (set_owner is called by regedit_sys alone).
  if (owner_) static_cast<game_sys_mgr*>(owner_)->rest(this);
}

void game_sys_base::wake_tick() {
  if (owner_) static_cast<game_sys_mgr*>(owner_)->wake(this);
}

void game_sys_mgr::regedit_sys(const boost::shared_ptr<game_sys_base>& sys) {
  if (!sys) return;
  uint16_t type = sys->get_sys_type();
  if (systems_.count(type)) return;
  sys->set_owner(this);
  systems_.emplace(type, sys);
  if (type >= by_type_.size()) by_type_.resize(type + 1u, nullptr);
  by_type_[type] = sys.get();
  ticking_.insert(first_after(type - 1), ticking_entry{type, sys.get()});
  ++ticking_changes_;
}

void game_sys_mgr::remove_sys(const boost::shared_ptr<game_sys_base>& sys) {
  if (!sys) return;
  const uint16_t type = sys->get_sys_type();
  systems_.erase(type);
  if (type < by_type_.size()) by_type_[type] = nullptr;
  drop_ticking(type, nullptr);
}

void game_sys_mgr::rest(game_sys_base* sys) { drop_ticking(sys->get_sys_type(), sys); }

void game_sys_mgr::wake(game_sys_base* sys) {
  const uint16_t type = sys->get_sys_type();
  if (peek_sys(type) != sys) return;  // not this registry's
  auto it = first_after(type - 1);
  if (it != ticking_.end() && it->type == type) return;
  ticking_.insert(it, ticking_entry{type, sys});
  ++ticking_changes_;
}

std::vector<game_sys_mgr::ticking_entry>::iterator game_sys_mgr::first_after(int type) {
  return std::upper_bound(ticking_.begin(), ticking_.end(), type,
                          [](int key, const ticking_entry& e) { return key < static_cast<int>(e.type); });
}

void game_sys_mgr::drop_ticking(uint16_t type, const game_sys_base* only) {
  auto it = first_after(type - 1);
  if (it == ticking_.end() || it->type != type || (only && it->sys != only)) return;
  ticking_.erase(it);
  ++ticking_changes_;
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
  // The ticking systems in ascending type id, the map's order, in one packed list: the
  // tick of every player walks only the systems whose tick does something. A tick that
  // registers, removes or rests a system changes the list; the walk then goes on after
  // the type it just ticked, where the changed list puts it, as the map walk would.
  for (std::size_t i = 0; i < ticking_.size();) {
    const ticking_entry entry = ticking_[i];
    const uint64_t changes = ticking_changes_;
    entry.sys->heartbeat(elapsed);
    i = changes == ticking_changes_ ? i + 1 : static_cast<std::size_t>(first_after(entry.type) - ticking_.begin());
  }
}

std::vector<uint16_t> game_sys_mgr::ticking_types() const {
  std::vector<uint16_t> types;
  types.reserve(ticking_.size());
  for (const ticking_entry& entry : ticking_) types.push_back(entry.type);
  return types;
}

void game_sys_mgr::new_day_all_sys() {
  for (auto& entry : systems_) entry.second->on_new_day();
}

void game_sys_mgr::exit_all_sys() {
  for (auto& entry : systems_) entry.second->exit();
}
