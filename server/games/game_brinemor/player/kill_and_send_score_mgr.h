// KillAndSendScoreMgr: the per-player system of the player's kill-and-send score pool
// (type id 11), taken from its pool by create_player_systems. An operator's document in
// "brinemorKsScore" ({"playerId", "moneyType"}) gives the player a pool and a deadline: a
// negative pool is taken from the player (point kill: every attempt's rate is scaled by
// the kill percentage), a positive one is sent (point send: 60 % of the attempts are
// scaled by the send percentage). Wins spend a send pool, hits pay a kill pool back, both
// stopping at 0. Entering a room loads the pool, every 20 s the system adopts an edited
// document (or deletes one whose deadline passed unedited) and writes its changed pool,
// and leaving the table writes it. The seated pools whose last read found no document
// share one read of their documents every 20 s instead of a read each, so that the
// players without a pool cost the database one read a period between them. Host's
// calling thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/frame/over_timer.h"
#include "sshare/module/game_sys_base.h"

// The pool of one player and money type, as last read from or written to its document.
struct KsScorePool {
  int32_t player_id = 0;
  int64_t dead_time = 0;         // "deadTime", seconds; 0 when absent
  int64_t last_modify_time = 0;  // "LastModifyTime" last adopted, seconds; 0 when absent
  Tfield<int> pool;              // changed flag: the value still has to be written
  int32_t money_type = 0;
  bool enabled = false;          // nothing below acts while false
};

class KillAndSendScoreMgr : public EnableObjPool<KillAndSendScoreMgr>, public game_sys_base {
  GAME_SYS_TYPE(11)

 public:
  static constexpr double kSyncSeconds = 20.0;
  static constexpr int32_t kMoneyPlay = 1;
  static constexpr int32_t kMoneyChip = 20;
  static constexpr int32_t kMoneyPooled = 33;
  // Point-send draws in [0, kSendRollMax]; those below kSendRollLimit apply.
  static constexpr int kSendRollMax = 9999;
  static constexpr int kSendRollLimit = 6000;

  KillAndSendScoreMgr();
  ~KillAndSendScoreMgr() override;
  // Subscribes, once for every player, the pool's handlers: a seat taken in a room
  // (play::seat_taken) reloads the seated player's pool, a table left (play::table_left)
  // closes it, first of the table's settlements; later calls do nothing. Run by the start-up.
  static void subscribe_play_events();

  // Starts the 20 s sync timer; the pool starts disabled.
  void init() override;
  void heartbeat(double elapsed) override;

  // A room entry: money type 20 in a room of RoomType 2 (not enabled), else 1 (enabled);
  // the document's pool is taken while its deadline is ahead, else the pool is 0. With the
  // game database's worker running, the pool is 0 until the read's answer is applied at a
  // later tick (dropped when the pool was closed or moved meanwhile; a failed read leaves 0).
  void reloadScorePool();
  // Leaving the table: the changed pool is written, then the pool is disabled. Virtual so
  // tests can register a recording manager.
  virtual void closeScorePool();
  // The sync's first run comes `share` (0 to 1) of its period early; later runs keep it.
  void stagger(double share);

  // The per-attempt rule of the kill probability. `score` is the fish kind's
  // "KillAndSendScore": below "FishPointRate" the "1" percentages apply, else the "2"
  // ones. Disabled or at 0: false, rate unchanged. Negative: rate × kill% (truncated),
  // true. Positive: on a draw below 6000 of [0, 9999] rate × send%, true; else false.
  // A missing setting is logged and gives false. Inline up to the pool's test: every
  // attempt asks, and most players have no pool.
  bool applyPointKill(int32_t score, int32_t& rate) {
    if (!pool_.enabled || pool_.pool.get() == 0) return false;
    return applyPointKillDrawn(score, rate);
  }
  // The same with the point-send draw given.
  bool applyPointKill(int32_t score, int32_t& rate, int send_roll);
  // A win: a positive pool shrinks by amount, not below 0 (enabled real players only).
  void subScorePool(int32_t amount);
  // A hit's pay-back: a negative pool grows by amount, not above 0 (enabled real players
  // only). Inline up to the pool's test: every hit pays back.
  void addScorePool(int32_t amount) {
    if (pool_.enabled && pool_.pool.get() < 0) payBack(amount);
  }
  // The sync: one read of the document. Without "LastModifyTime" nothing happens. An
  // unchanged "LastModifyTime" past the deadline deletes the document and zeroes the pool
  // unwritten; a changed one is adopted unwritten; then a changed pool is written. With
  // the game database's worker running, the read is the worker's and its answer is
  // applied at a later tick (dropped when the pool was closed or moved meanwhile).
  // A pool whose last read found no document (or one without "LastModifyTime") makes no
  // read of its own: its sync starts the shared read of every such pool's documents when
  // the last one is a period old by the module's clock, and each pool whose document it
  // finds applies it as its sync would; the others would have changed nothing.
  void onTimer(OverTimer* timer);

  const KsScorePool& score_pool() const { return pool_; }

 private:
  bson_doc query() const;
  // applyPointKill and addScorePool past their tests of an enabled pool that is not 0
  // (negative for the pay-back).
  bool applyPointKillDrawn(int32_t score, int32_t& rate);
  void payBack(int32_t amount);
  // "$set" of "playerScorePool" (upsert) when the pool is marked; a refused write keeps
  // the mark, so the next sync or close writes it again.
  void store();
  void set_pool(int64_t value, bool mark);
  void apply_sync(const bson_doc& doc);
  void apply_reload(const bson_doc& doc);
  // Whether the shared read answers for this pool: its last read found no document with
  // "LastModifyTime" while it is enabled.
  void watch_for_document(bool watch);
  // The shared read of the watched pools' documents, when the last one is a period old.
  static void look_for_documents();

  KsScorePool pool_;
  OverTimer timer_;
  // Lives as long as the system: the worker's answers check it before they apply.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

