#include "game_brinemor/player/player_proxy.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

int64_t FishPlayerProxyBase::getGold(logic_player* player) { return player ? player->get_gold() : 0; }

boost::shared_ptr<FishPlayerProxyBase> FishPlayerProxyBase::createProxy(i_game_player* player, int kind,
                                                                        const std::string& /*collection*/) {
  auto proxy = boost::make_shared<FishPlayerProxyBase>();
  proxy->player_id_ = player ? player->get_player_id() : 0;
  proxy->kind_ = kind;
  return proxy;
}

}  // namespace fish_space
