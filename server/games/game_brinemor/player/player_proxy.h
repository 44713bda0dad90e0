// The player's mode proxy: what the current play mode makes of the player's gold, shots
// and saving. Every logic_player holds one; the default proxy of the normal rooms is made
// at entry, and the chip palace, arena and freedom systems make their own kinds (which
// are also the players' saved records of those modes), keep them, and hand them to the
// player with logic_player::set_proxy on entry to their rooms. The fire road asks
// checkFire before a shot and calls onBulletUsed after it, the scene reads getGold and
// pays or charges through changeGold, and the player's tick calls update.
// Game thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include "sshare/frame/enable_obj_pool.h"

class i_game_player;

namespace fish_space {

class logic_player;

class FishPlayerProxyBase {
 public:
  // Mode kinds of createProxy.
  enum : unsigned {
    kKindDefault = 0,
    kKindChipPalace = 1,
    kKindPlain = 2,
    kKindArena = 3,
    kKindFreedom = 4,
  };
  // Result codes of checkFire.
  static constexpr int32_t kFireAllowed = 1;
  static constexpr int32_t kFireRefused = 2;

  virtual ~FishPlayerProxyBase() = default;
  // Pays or charges the mode's currency; the base changes nothing and answers false.
  virtual bool changeGold(logic_player* /*player*/, int64_t /*delta*/, int32_t /*reason*/, bool /*notify*/) {
    return false;
  }
  // The spendable currency of the mode.
  virtual int64_t getGold(logic_player* player) = 0;
  // The player's tick; the base does nothing.
  virtual void update(double /*elapsed*/, logic_player* /*player*/) {}
  // Saves the record; true when saved or nothing needed saving. The base saves nothing.
  virtual bool store() { return true; }
  // After a shot has been settled; the base does nothing.
  virtual void onBulletUsed(logic_player* /*player*/) {}
  // Whether a shot may be fired: kFireAllowed, else the mode's refusal code. `violent` is
  // the fire request's violent flag. The base lets every shot fire.
  virtual int32_t checkFire(logic_player* /*player*/, bool /*violent*/) { return kFireAllowed; }
  // A shot checkFire allowed was refused after it (the scene, the item test): what the
  // check took is given back. The base does nothing.
  virtual void onFireRefused(logic_player* /*player*/, bool /*violent*/) {}

  // The proxy of the mode kind for the host player, with player id (the low 32 bits of the
  // host's), kind and flags set; `collection` names the record's collection (kinds 3 and
  // 4). Kinds 0 and 2 give the default proxy; the others come from the features that
  // declare them (their mode lines); a kind nobody declares gives none.
  static boost::shared_ptr<FishPlayerProxyBase> createProxy(i_game_player* player, unsigned kind,
                                                            const std::string& collection);

  int32_t get_player_id() const { return playerId; }
  unsigned get_kind() const { return modeKind; }
  bool allows_alms() const { return allowAlms; }
  bool can_lower_rate() const { return canLowerRate; }

 protected:
  int32_t playerId = 0;
  bool allowAlms = false;
  bool canLowerRate = false;
  unsigned modeKind = kKindDefault;
};

// Makers of a mode line: a proxy from its pool, or a record proxy of its collection.
template <class Proxy>
boost::shared_ptr<FishPlayerProxyBase> make_pooled_proxy(const std::string&) {
  return Proxy::create();
}
template <class Proxy>
boost::shared_ptr<FishPlayerProxyBase> make_record_proxy(const std::string& collection) {
  return boost::make_shared<Proxy>(collection);
}

// The normal rooms: the player's gold cache is the mode's gold.
class FishPlayerDefaultProxy : public FishPlayerProxyBase, public EnableObjPool<FishPlayerDefaultProxy> {
 public:
  // logic_player::change_gold and its answer.
  bool changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) override;
  int64_t getGold(logic_player* player) override;
  // The bankruptcy check (item_use_mgr::check_bankrupt).
  void onBulletUsed(logic_player* player) override;
};

}  // namespace fish_space
