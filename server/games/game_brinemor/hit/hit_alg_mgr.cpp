/*
 * Creates the one algorithm and fills the registry, then sorts field parameter rows by room on
 * request. The map entry owns the algorithm, while a typed raw pointer to the same object serves
 * calls the base interface lacks.
 */
#include "game_brinemor/hit/hit_alg_mgr.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/hit/hit_fish_alg1.h"

namespace fish_space {

HitAlgMgr::HitAlgMgr() {
  const auto game_alg = boost::make_shared<HitFishAlg1>();
  game_alg_ = game_alg.get();
  algorithms_[kDefaultAlg] = game_alg;
  for (auto& [id, alg] : algorithms_) alg->init();
}

HitAlgBase* HitAlgMgr::getAlg(int32_t id) const {
  const auto found = algorithms_.find(id);
  return found == algorithms_.end() ? nullptr : found->second.get();
}

void HitAlgMgr::set_odds_rules(boost::shared_ptr<hit_odds_rules> rules) { game_alg_->set_odds_rules(std::move(rules)); }

int32_t HitAlgMgr::loadFieldParams() {
  // Emptied first, so rows dropped from the table do not survive a reload.
  big_pool_params_.clear();
  play_pool_params_.clear();
  for (const auto& [id, row] : Fish_FieldParameter::instance()->getMapData()) {
    if (row.mBuffType == kBigPoolBuff) {
      big_pool_params_[row.mRoomId][row.mID] = row;
    } else if (row.mBuffType == kPlayPoolBuff) {
      play_pool_params_[row.mRoomId][row.mID] = row;
    }
  }
  return 0;
}

}  // namespace fish_space
