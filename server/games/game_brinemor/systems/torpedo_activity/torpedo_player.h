// TorpedoPlayer: a player's (or rank robot's) torpedo ranking record, one document of
// torpedo_activity keyed by "playerId". Its fields, in their stored order: "nickName",
// "vipLevel", "headid", "frameid", the kinds' value fields, their count fields,
// "curRankType", the kinds' best-single fields, the award states "guaranteed_0" to
// "guaranteed_4" (0 not earned, 1 earned, 2 received) and "weekCoin"; every set marks the
// field for the next save.
//
// The stored document is read through the game database's worker, so a new record is not
// loaded at first: the counter steps made meanwhile wait (when_loaded) and run on the
// stored values once they come, while the identity fields set meanwhile ("nickName",
// "vipLevel", "headid", "frameid") are kept over the stored ones. An unloaded record is
// not saved. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_brinemor/systems/torpedo_activity/torpedo_kinds.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_torpedo_activity {

class TorpedoPlayer : public game_object, public EnableObjPool<TorpedoPlayer> {
 public:
  using step = std::function<void(TorpedoPlayer&)>;

  TorpedoPlayer() { init_game_object(); }
  void init_game_object() override;

  int32_t get_player_id() const { return playerId_; }
  void set_player_id(int32_t id) { playerId_ = id; }

  // {"playerId": id}.
  static bson_doc query_of(int32_t player_id);
  // Takes the stored document (empty: none, the defaults stay) under the identity set
  // meanwhile, then runs the waiting steps; the record is loaded from now on. A document
  // that does not load (logged) leaves the defaults. True when steps waited.
  bool take_stored(const bson_doc& found);
  bool is_loaded() const { return loaded_; }
  // Whether a read of its document is under way.
  bool is_loading() const { return loading_; }
  void set_loading(bool loading) { loading_ = loading; }
  // Runs the step now when loaded, else once the stored document is taken.
  void when_loaded(step s);
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing when none changed or
  // the record is not loaded. False when the write failed (logged; its fields stay marked).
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
  bool loaded_ = false;
  bool loading_ = false;
  std::vector<step> waiting_;
};

}  // namespace fish_torpedo_activity
