#include "game_brinemor/player/player_proxy.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"

namespace fish_space {

namespace {

// One mode kind: how its proxy is made and the flags it gets.
struct proxy_kind {
  boost::shared_ptr<FishPlayerProxyBase> (*make)(const std::string& collection);
  bool allow_alms;
  bool can_lower_rate;
};

template <class Proxy>
boost::shared_ptr<FishPlayerProxyBase> make_pooled(const std::string&) {
  return Proxy::create();
}

template <class Proxy>
boost::shared_ptr<FishPlayerProxyBase> make_record(const std::string& collection) {
  return boost::make_shared<Proxy>(collection);
}

// By kind, 0 to 4.
const proxy_kind kProxyKinds[] = {
    {make_pooled<FishPlayerDefaultProxy>, true, true},
    {make_pooled<FishPlayerChipPalaceProxy>, true, true},
    {make_pooled<FishPlayerDefaultProxy>, true, true},
    {make_record<FishPlayerArenaMatchProxy>, true, true},
    {make_record<FishPlayerFreedomMatchProxy>, true, false},
};

}  // namespace

bool FishPlayerDefaultProxy::changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) {
  return player && player->change_gold(delta, reason, notify);
}

int64_t FishPlayerDefaultProxy::getGold(logic_player* player) { return player ? player->get_gold() : 0; }

void FishPlayerDefaultProxy::onBulletUsed(logic_player* player) {
  if (player) player->check_bankrupt();
}

boost::shared_ptr<FishPlayerProxyBase> FishPlayerProxyBase::createProxy(i_game_player* player, unsigned kind,
                                                                        const std::string& collection) {
  if (kind >= std::size(kProxyKinds)) return boost::shared_ptr<FishPlayerProxyBase>();
  const proxy_kind& k = kProxyKinds[kind];
  boost::shared_ptr<FishPlayerProxyBase> proxy = k.make(collection);
  if (!proxy) return proxy;
  proxy->allowAlms = k.allow_alms;
  proxy->canLowerRate = k.can_lower_rate;
  proxy->playerId = player ? static_cast<int32_t>(player->get_player_id()) : 0;
  proxy->modeKind = kind;
  return proxy;
}

}  // namespace fish_space
