// Game systems and their registry. A system has a constant type id and life-cycle hooks;
// game_sys_mgr holds at most one system per type id and broadcasts each hook in type-id
// order. The game keeps one server-wide registry, and every player one of its own.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <vector>

// The owner type of a system: names the registry it belongs to.
class game_sys_handler {};

class game_sys_base {
 public:
  virtual ~game_sys_base() { owner_ = nullptr; }
  virtual void reserved_hook() {}           // 1
  virtual void init() {}                    // 2
  virtual bool load() { return true; }      // 3
  virtual void create_new() {}              // 4
  // The default tick does nothing: the owning registry stops calling it.
  virtual void heartbeat(double /*elapsed*/);  // 5
  virtual void on_new_day() {}              // 6
  virtual uint16_t get_sys_type() = 0;      // 7
  virtual void exit() {}                    // 8

  // Stores the owner, then runs reserved_hook.
  void set_owner(game_sys_handler* owner) {
    owner_ = owner;
    reserved_hook();
  }
  game_sys_handler* get_owner() const { return owner_; }
  // A system whose tick has nothing to do until some call of its own gives it work leaves
  // the owning registry's tick (rest_tick) and comes back with that call (wake_tick), in
  // its type's place; both do nothing when the system is already out, or in, or unowned.
  void rest_tick();
  void wake_tick();
  // The owner as the player type whose game_sys_mgr base registered this per-player
  // system; null when unattached. The game names its player type (player/sys_player.h).
  template <class Player>
  Player* get_player() const;

 private:
  game_sys_handler* owner_ = nullptr;
};

class game_sys_mgr : public game_sys_handler {
 public:
  virtual ~game_sys_mgr() = default;

  // Registers the system under its type id; an empty pointer or a taken id is ignored.
  void regedit_sys(const boost::shared_ptr<game_sys_base>& sys);
  // Erases the entry under the system's type id.
  void remove_sys(const boost::shared_ptr<game_sys_base>& sys);

  void init_all_sys();
  void load_all_sys();
  void create_all_sys();
  void heartbeat_all_sys(double elapsed);
  void new_day_all_sys();
  void exit_all_sys();

  // The system registered under the type id; empty when none is.
  boost::shared_ptr<game_sys_base> find_sys(uint16_t type) const;
  // The system of T's type id, cast to T; empty when none is registered.
  template <class T>
  boost::shared_ptr<T> get_sys() const {
    return boost::static_pointer_cast<T>(find_sys(T::sys_type()));
  }
  // The same by a direct index and without a share of ownership, for a caller that keeps
  // no pointer past the call; null when none is registered.
  game_sys_base* peek_sys(uint16_t type) const { return type < by_type_.size() ? by_type_[type] : nullptr; }
  template <class T>
  T* peek_sys() const {
    return static_cast<T*>(peek_sys(T::sys_type()));
  }

  std::size_t sys_count() const { return systems_.size(); }
  // The type ids the next tick walks, ascending.
  std::vector<uint16_t> ticking_types() const;

 private:
  friend class game_sys_base;
  struct ticking_entry {
    uint16_t type;
    game_sys_base* sys;
  };
  // A registered system whose heartbeat is the default one leaves the tick's walk.
  void rest(game_sys_base* sys);
  // Puts a registered system back into the walk.
  void wake(game_sys_base* sys);
  // The first ticking entry of a type above `type`.
  std::vector<ticking_entry>::iterator first_after(int type);
  // Takes the type's entry out of the walk (only when it is `only`, unless null).
  void drop_ticking(uint16_t type, const game_sys_base* only);

  std::map<uint16_t, boost::shared_ptr<game_sys_base>> systems_;
  std::vector<game_sys_base*> by_type_;  // systems_ indexed by type id
  // The registered systems by ascending type id, without those whose tick is the default.
  std::vector<ticking_entry> ticking_;
  uint64_t ticking_changes_ = 0;  // counts the changes of ticking_
};

template <class Player>
Player* game_sys_base::get_player() const {
  // A per-player registry is the player's game_sys_mgr base.
  return owner_ ? static_cast<Player*>(static_cast<game_sys_mgr*>(owner_)) : nullptr;
}

// Declares a system's constant type id: the static sys_type and get_sys_type.
#define GAME_SYS_TYPE(id)                                    \
 public:                                                     \
  static uint16_t sys_type() { return (id); }                \
  uint16_t get_sys_type() override { return sys_type(); }
