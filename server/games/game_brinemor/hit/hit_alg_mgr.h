// HitAlgMgr: the process-wide registry of the hit algorithms (exactly one, HitFishAlg1,
// under id 0, which every caller asks for) and the rows of Fish_FieldParameter sorted by
// room for the pool control. Made on its first use; the algorithms are registered and
// initialised by its constructor. The lobby's table load and the hot reload of
// "Fish_FieldParameter" rebuild the rows. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/hit/hit_odds_rules.h"
#include "game_brinemor/tables/fish_fieldparameter.h"
#include "sshare/frame/enable_singleton.h"

namespace fish_space {

class HitFishAlg1;

class HitAlgMgr : public enable_singleton<HitAlgMgr> {
 public:
  static constexpr int32_t kDefaultAlg = 0;
  // "BuffType" of the rows of each map.
  static constexpr int32_t kBigPoolBuff = 1;
  static constexpr int32_t kPlayPoolBuff = 2;

  // RoomId -> ID -> row.
  using field_params = std::map<int32_t, std::map<int32_t, Fish_FieldParameterData>>;

  HitAlgMgr();

  static HitAlgMgr& instance() { return *get_instance(); }

  // The algorithm under id; null when none is registered.
  HitAlgBase* getAlg(int32_t id) const;
  // The game's algorithm, registered under kDefaultAlg: what getAlg(kDefaultAlg) answers,
  // without the registry's look-up (the hit road asks it on every attempt).
  HitFishAlg1& game_alg() const { return *game_alg_; }
  // The odds controls (buffs, point kill, pool control) of the game's algorithm; null
  // brings back the default that applies none. Set at start-up by whoever provides them.
  void set_odds_rules(boost::shared_ptr<hit_odds_rules> rules);
  // Rebuilds both maps from Fish_FieldParameter (other "BuffType" rows are skipped).
  // Always 0.
  int32_t loadFieldParams();

  const field_params& big_pool_params() const { return big_pool_params_; }
  const field_params& play_pool_params() const { return play_pool_params_; }

 private:
  std::map<int32_t, boost::shared_ptr<HitAlgBase>> algorithms_;
  HitFishAlg1* game_alg_ = nullptr;
  field_params big_pool_params_;
  field_params play_pool_params_;
};

}  // namespace fish_space
