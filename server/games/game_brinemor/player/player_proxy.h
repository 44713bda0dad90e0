// The player's mode proxy: how the current play mode counts the player's gold. Normal
// rooms use the default proxy, which counts the gold cache; the match systems put their
// own kinds in its place (logic_player::set_proxy). Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class i_game_player;

namespace fish_space {

class logic_player;

class FishPlayerProxyBase {
 public:
  // Mode kinds of createProxy; any other kind gives the default proxy.
  static constexpr int kKindDefault = 0;

  virtual ~FishPlayerProxyBase() = default;
  // The currency of the mode: the default proxy answers the player's gold.
  virtual int64_t getGold(logic_player* player);

  // A proxy of the kind for the host player: player id and kind set. The default proxy for
  // every kind this build knows (0 and the unknown ones).
  static boost::shared_ptr<FishPlayerProxyBase> createProxy(i_game_player* player, int kind,
                                                            const std::string& collection);

  int64_t get_player_id() const { return player_id_; }
  int get_kind() const { return kind_; }

 private:
  int64_t player_id_ = 0;
  int kind_ = kKindDefault;
};

}  // namespace fish_space
