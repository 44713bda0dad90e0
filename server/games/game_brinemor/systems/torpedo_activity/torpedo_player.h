// TorpedoPlayer: a player's (or rank robot's) torpedo ranking record, one document of
// torpedo_activity keyed by "playerId". Its fields, in their stored order: "nickName",
// "vipLevel", "headid", "frameid", the kinds' value fields, their count fields,
// "curRankType", the kinds' best-single fields, the award states "guaranteed_0" to
// "guaranteed_4" (0 not earned, 1 earned, 2 received) and "weekCoin"; every set marks the
// field for the next save.
//
// The torpedo system reads the stored document through the game database's worker and keeps
// the record in its read-through cache (grade::record_cache). Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <string>

#include "game_brinemor/systems/torpedo_activity/torpedo_kinds.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_torpedo_activity {

class TorpedoPlayer : public game_object, public EnableObjPool<TorpedoPlayer> {
 public:
  TorpedoPlayer() { init_game_object(); }
  void init_game_object() override;

  int32_t get_player_id() const { return playerId_; }
  void set_player_id(int32_t id) { playerId_ = id; }

  // {"playerId": id}.
  static bson_doc query_of(int32_t player_id);
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing when none changed.
  // False when the write failed (logged; its fields stay marked).
  bool save();

  boost::shared_ptr<field_string> nickName;
  boost::shared_ptr<Tfield<int>> vipLevel;
  boost::shared_ptr<Tfield<short>> headid;
  boost::shared_ptr<Tfield<short>> frameid;
  std::array<boost::shared_ptr<Tfield<long long>>, kKindCount> maxCoin;  // the kinds' value fields
  std::array<boost::shared_ptr<Tfield<int>>, kKindCount> useCount;
  boost::shared_ptr<Tfield<signed char>> curRankType;
  std::array<boost::shared_ptr<Tfield<long long>>, kKindCount> topCoin;
  std::array<boost::shared_ptr<Tfield<signed char>>, kAwardKinds> guaranteed;
  boost::shared_ptr<Tfield<long long>> weekCoin;

 private:
  int32_t playerId_ = 0;
};

}  // namespace fish_torpedo_activity
