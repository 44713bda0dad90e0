/*
 * Picks the proxy for a mode kind and passes the default proxy's gold calls straight to the
 * player. createProxy finds the kind's line through find_mode, has that line's factory make the
 * object, then copies the line's two permissions onto it.
 */
#include "game_brinemor/player/player_proxy.h"

#include "game_brinemor/base/feature.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/logic_player.h"

namespace fish_space {

namespace {

// The kinds of the normal rooms.
const mode_line kDefaultModes[] = {
    {FishPlayerProxyBase::kKindDefault, make_pooled_proxy<FishPlayerDefaultProxy>, true, true},
    {FishPlayerProxyBase::kKindPlain, make_pooled_proxy<FishPlayerDefaultProxy>, true, true},
};

// The normal kinds are searched first, so a feature line repeating one of them is never reached;
// between features, the earlier in module_features() wins.
const mode_line* find_mode(unsigned kind) {
  for (const mode_line& line : kDefaultModes) {
    if (line.kind == kind) return &line;
  }
  for (const feature* f : module_features()) {
    for (const mode_line& line : f->modes) {
      if (line.kind == kind) return &line;
    }
  }
  return nullptr;
}

}  // namespace

// False means either no player or a false result from change_gold.
bool FishPlayerDefaultProxy::changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) {
  return player && player->change_gold(delta, reason, notify);
}

int64_t FishPlayerDefaultProxy::getGold(logic_player* player) { return player ? player->get_gold() : 0; }

void FishPlayerDefaultProxy::onBulletUsed(logic_player* player) {
  if (player) player->get_item_use().check_bankrupt();
}

boost::shared_ptr<FishPlayerProxyBase> FishPlayerProxyBase::createProxy(i_game_player* player, unsigned kind,
                                                                        const std::string& collection) {
  const mode_line* k = find_mode(kind);
  if (!k) return boost::shared_ptr<FishPlayerProxyBase>();
  boost::shared_ptr<FishPlayerProxyBase> proxy = k->make(collection);
  // An empty result returns before the writes below dereference it, so callers see the same empty
  // pointer as for an unknown kind.
  if (!proxy) return proxy;
  proxy->allowAlms = k->allow_alms;
  proxy->canLowerRate = k->can_lower_rate;
  // Without a player the proxy is still made, with id 0.
  proxy->playerId = player ? static_cast<int32_t>(player->get_player_id()) : 0;
  proxy->modeKind = kind;
  return proxy;
}

}  // namespace fish_space
