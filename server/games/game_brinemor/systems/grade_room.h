// grade_room: what every ranked room keeps the same way, so that a room holds only its own
// rules (its kills, jackpot, exchanges, hatching, room rules) and how it takes a stored
// record in:
// - record_cache: the players' records of the current day or week, read through the game
//   database's worker. `find` asks the cache only; `get` hands the cached record, else
//   one made at once and cached while its stored document is read (one read per id; the
//   steps asked meanwhile run at the answer; the record is not stored while it is read;
//   one whose player left meanwhile is stored at the answer). The room's day or week step
//   runs on whatever enters the cache. The matches and activities may keep their records
//   in it too.
// - profile_events: the VIP, looks, leave and rank-robot events, handed to the room's
//   steps.
// - read_waits: the list requests that come before the list's first read has answered,
//   answered when it answers (within a bound).
// - period_settlement: the once-only settlement of the last day or week on the default
//   server: "already settled?" (a failed read asked again at a later tick), then the
//   room's list built, the reward mails sent (grade::send_reward_mails), its settled
//   places stored (the "settled" mark, after the mails) and the period wiped.
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/frame/alive_guard.h"

namespace grade {

// The period a ranking counts in: a day (keyed by its local midnight) or a week (the
// clock's week index).
enum class period_kind { day, week };
int64_t current_period(period_kind kind);
int64_t previous_period(period_kind kind);

template <class Record, class Ptr>
class record_cache {
 public:
  // What a room says of its records.
  struct rules {
    // An empty record for a stored document to be read into.
    std::function<Ptr()> create{};
    // Reads the id's stored document into `into`; `answer(ok, loaded)` on a later tick
    // (ok: the read was answered; loaded: a document was found and taken into `into`).
    std::function<void(int32_t id, const Ptr& into, std::function<void(bool ok, bool loaded)> answer)> read{};
    // The stored record (its period step run) taken into the one made while it was read
    // (the room's own rule).
    std::function<void(Record& made, Record& stored)> adopt{};
    // The room's day or week step, run on every record that enters the cache and on a
    // cached one that `get` hands out; may be empty.
    std::function<void(Record&)> period_step{};
    // Stores the record.
    std::function<void(Record&)> store{};
    // The period a read belongs to; an answer of another period is not taken. May be empty.
    std::function<int64_t()> period{};
    // Runs on the record made while it was read, once the steps asked meanwhile have run
    // (a room that writes its record of the period at every answer); may be empty.
    std::function<void(Record&)> answered{};
  };
  using then_fn = std::function<void(const Ptr&)>;
  using map = std::map<int32_t, Ptr>;

  record_cache() = default;
  explicit record_cache(rules r) : rules_(std::move(r)) {}
  void set_rules(rules r) { rules_ = std::move(r); }

  // The cached record of the id; empty when none. Never reads.
  Ptr find(int32_t id) const {
    auto found = records_.find(id);
    return found == records_.end() ? Ptr() : found->second;
  }
  // Whether the id's stored document is being read.
  bool reading(int32_t id) const { return reads_.count(id) != 0; }

  // The cached record (the period step run on it); else the record kept for the id while
  // its read is under way; else `make()`'s, cached at once, whose stored document is read
  // meanwhile and adopted at the answer. Empty when make gives none.
  Ptr get(int32_t id, const std::function<Ptr()>& make) {
    if (Ptr found = find(id)) {
      if (rules_.period_step) rules_.period_step(*found);
      return found;
    }
    auto under_way = reads_.find(id);
    if (under_way != reads_.end()) under_way->second.left = false;
    if (under_way != reads_.end() && under_way->second.made) {
      records_[id] = under_way->second.made;
      return under_way->second.made;
    }
    Ptr made = make ? make() : Ptr();
    if (!made) return made;
    records_[id] = made;
    start_read(id, {}, made);
    return made;
  }

  // Runs `then` with the id's record once none of its reads is under way: at once with a
  // cached one; else at the answer of a read (started when none is), with the record
  // made meanwhile, else the found one (cached), else empty. Not after a failed read.
  void with(int32_t id, then_fn then) {
    if (Ptr found = find(id); found && !reading(id)) {
      if (then) then(found);
      return;
    }
    start_read(id, std::move(then), Ptr());
  }
  // Reads the id's stored document into the cache unless a record is cached or read.
  void preload(int32_t id) {
    if (!find(id) && !reading(id)) start_read(id, {}, Ptr());
  }

  // Puts a record in the cache in place of any other (a record no player's read makes).
  void put(int32_t id, Ptr record) { records_[id] = std::move(record); }

  // The player left: its record is stored and dropped; one being read is stored at the
  // answer, and taken back if the player comes again before it. A document read for no
  // made record is not cached once its player left.
  void leave(int32_t id) {
    auto under_way = reads_.find(id);
    if (under_way != reads_.end()) under_way->second.left = true;
    auto found = records_.find(id);
    if (found == records_.end()) return;
    if (under_way == reads_.end() || under_way->second.made != found->second) {
      if (rules_.store) rules_.store(*found->second);
    }
    records_.erase(found);
  }
  // Stores the id's cached record; one being read is stored at the answer instead. True
  // when stored now.
  bool store(int32_t id) {
    const Ptr record = find(id);
    if (!record || !rules_.store) return false;
    if (auto under_way = reads_.find(id); under_way != reads_.end()) {
      if (under_way->second.made == record) under_way->second.store_asked = true;
      return false;
    }
    rules_.store(*record);
    return true;
  }
  // Stores `record`: through the cache when it is the id's cached record (at the answer
  // while it is read), else at once.
  void store(Record& record, int32_t id) {
    if (find(id).get() == &record) {
      (void)store(id);
    } else if (rules_.store) {
      rules_.store(record);
    }
  }
  // Stores every cached record that is not being read, in id order.
  void store_all() {
    if (!rules_.store) return;
    for (auto& [id, record] : records_) {
      if (!reading(id)) rules_.store(*record);
    }
  }
  // Forgets every record and every read under way (their answers are dropped).
  void clear() {
    records_.clear();
    reads_.clear();
  }
  // Drops the cached records the predicate holds for.
  template <class Pred>
  void drop_if(Pred pred) {
    for (auto it = records_.begin(); it != records_.end();) {
      it = pred(*it->second) ? records_.erase(it) : std::next(it);
    }
  }
  const map& records() const { return records_; }

 private:
  struct read_under_way {
    Ptr made;  // the record made while the document is read; empty when none
    bool left = false;  // its player left meanwhile: stored at the answer, not cached
    bool store_asked = false;  // a store was asked meanwhile: stored at the answer
    std::vector<then_fn> then;
  };

  void start_read(int32_t id, then_fn then, Ptr made) {
    auto [it, first] = reads_.try_emplace(id);
    if (then) it->second.then.push_back(std::move(then));
    if (made) it->second.made = std::move(made);
    if (!first || !rules_.read || !rules_.create) {
      if (first) reads_.erase(it);
      return;
    }
    const Ptr stored = rules_.create();
    const int64_t period = rules_.period ? rules_.period() : 0;
    auto answer = [this, alive = alive_.watch(), id, stored, period](bool ok, bool loaded) {
      if (!alive.expired()) on_read(id, stored, period, ok, loaded);
    };
    rules_.read(id, stored, std::move(answer));
  }

  void on_read(int32_t id, const Ptr& stored, int64_t period, bool ok, bool loaded) {
    auto it = reads_.find(id);
    if (it == reads_.end()) return;
    read_under_way done = std::move(it->second);
    reads_.erase(it);
    const bool same_period = !rules_.period || rules_.period() == period;
    if (done.made) {
      // The stored record comes of the current period before the room takes it in.
      if (loaded && same_period && rules_.period_step) rules_.period_step(*stored);
      if (loaded && same_period && rules_.adopt) rules_.adopt(*done.made, *stored);
      if (rules_.period_step) rules_.period_step(*done.made);
    } else if (loaded && same_period && !done.left && !find(id)) {
      if (rules_.period_step) rules_.period_step(*stored);
      records_[id] = stored;
    }
    if (ok) {
      for (auto& then : done.then) then(done.made ? done.made : find(id));
    }
    // A record that left (or whose store was asked) during its read is stored once the steps
    // asked meanwhile have changed it.
    if (done.made && (done.left || done.store_asked) && rules_.store) rules_.store(*done.made);
    if (done.made && rules_.answered) rules_.answered(*done.made);
  }

  rules rules_;
  map records_;
  std::map<int32_t, read_under_way> reads_;
  alive_guard alive_;
};

// The profile events every ranked room hears, handed to the room's steps: a player's new
// VIP level and new looks (for its cached records: never a read), its leave (the cache's
// leave) and the rank robots its ranking types want, each drawn with a value in the
// wanted range. A step left empty is not subscribed.
class profile_events {
 public:
  struct steps {
    std::function<void(int32_t id, signed char vip, i_game_player* host)> vip{};
    std::function<void(int32_t id, short head, short frame)> looks{};
    std::function<void(int32_t id)> left{};
    std::vector<int32_t> robot_types{};
    std::function<void(int32_t type, const rank_robot_identity& robot, int32_t value)> robot{};
  };
  // Subscribes the steps given (again: the earlier ones end).
  void subscribe(steps s);

 private:
  void on_vip(play::vip_changed& change);
  void on_looks(play::head_frame_changed& change);
  void on_left(play::player_left& left);
  void on_robots(play::rank_robots_wanted& wanted);

  steps steps_;
  play::subscriptions subscriptions_;
};

// New looks into a record's saved head and frame, each marked only when it differs.
template <class Field, class Value>
void take_looks(Field& head_field, Field& frame_field, Value head, Value frame) {
  set_if_changed(head_field, head);
  set_if_changed(frame_field, frame);
}

// Who the host player is (its bound player's identity door); null without a bound player.
const play::player_identity* identity_of(i_game_player* host);

// A new record's profile from its host player: nickname and id, and with a bound player
// its VIP level (into `vip`), head and frame.
template <class Record, class VipField>
void take_profile(Record& record, i_game_player& host, VipField& vip) {
  record.nickName->set(host.get_nickname());
  record.playerId->set(static_cast<int32_t>(host.get_player_id()));
  if (const play::player_identity* who = identity_of(&host)) {
    vip.set(static_cast<signed char>(who->get_vip_level()));
    record.headid->set(who->headid().get());
    record.frameid->set(who->frameid().get());
  }
}

// The profile steps of a room whose cached records keep the VIP level, head and frame in
// fields of their own: the cached record takes them (never a read), `listed` hands the
// looks on to the room's lists (may be empty) and the leave goes to the cache.
template <class Record, class Ptr, class Vip, class Look>
profile_events::steps cached_profile(record_cache<Record, Ptr>& cache, Vip Record::*vip, Look Record::*head,
                                     Look Record::*frame,
                                     std::function<void(int32_t id, short head, short frame)> listed = {}) {
  profile_events::steps steps;
  steps.vip = [&cache, vip](int32_t id, signed char level, i_game_player*) {
    if (const Ptr record = cache.find(id)) set_if_changed(*((*record).*vip), level);
  };
  steps.looks = [&cache, head, frame, listed = std::move(listed)](int32_t id, short h, short f) {
    if (const Ptr record = cache.find(id)) take_looks(*((*record).*head), *((*record).*frame), h, f);
    if (listed) listed(id, h, f);
  };
  steps.left = [&cache](int32_t id) { cache.leave(id); };
  return steps;
}

// Whether the list of `period` is held and the id's record is not being read: what a list
// request that shows the player's own record waits for. Asks for the list (`ask`) while it
// is not held.
template <class Lists, class Record, class Ptr>
bool list_and_record_read(const Lists& lists, int64_t period, const std::function<void()>& ask,
                          const record_cache<Record, Ptr>& cache, int32_t id) {
  if (!lists.has(period)) {
    ask();
    if (!lists.has(period)) return false;
  }
  return !cache.reading(id);
}

// Answers that wait for reads (a list request before the list's first read answered):
// each runs once its condition holds, at once or at a later tick, or with what is known
// after kWaitLimit seconds (a database out of reach answers late). The game thread never
// waits on the reads.
class read_waits {
 public:
  static constexpr double kWaitLimit = 5.0;
  void run_when(std::function<bool()> ready, std::function<void()> then);
  void tick(double elapsed);
  bool empty() const { return waiting_.empty(); }

 private:
  struct waiting {
    std::function<bool()> ready;
    double waited = 0.0;
    std::function<void()> then;
  };
  std::vector<waiting> waiting_;
};

// The once-only settlement of a ranking's last period.
class period_settlement {
 public:
  struct steps {
    const char* name = "";  // the room, in error lines
    period_kind kind = period_kind::day;
    // The settled places' collection and the query of a period's documents in it.
    std::string settled_collection{};
    std::function<bson_doc(int64_t period)> settled_query{};
    // Builds the period's list from its stored records; `built(found)` with whether it
    // holds an entry.
    std::function<void(int64_t period, std::function<void(bool found)> built)> build{};
    // Stores the built list's settled places, once its mails are handed over (the build
    // writes none).
    std::function<void(int64_t period)> store_places{};
    // The places the built list rewards, and the mails' texts.
    std::function<std::vector<rewarded_place>(int64_t period)> rewarded{};
    reward_mail_texts texts{};
    // Wipes the settled period (its records, cache and lists).
    std::function<void(int64_t period)> wipe{};
    // Whether a period without entries is asked for again at the next check (else it
    // counts as settled in this process).
    bool empty_asks_again = true;
    // Runs once the period is known settled (before, now, or without entries); may be empty.
    std::function<void(int64_t period)> after{};
    // The log lines of the start, of a period without entries (nothing written; the
    // next check asks again), of the mails' start and end and of the end; null: none.
    const char* started_line = nullptr;
    const char* empty_line = nullptr;
    const char* mailing_line = nullptr;
    const char* mailed_line = nullptr;
    const char* done_line = nullptr;
  };
  // How long a failed "already settled?" read waits before it is asked again.
  static constexpr double kRetryWait = 10.0;

  period_settlement() = default;
  explicit period_settlement(steps s) : steps_(std::move(s)) {}
  void set_steps(steps s) { steps_ = std::move(s); }

  // On the default server: asks once a period whether the last period is settled and
  // settles it when it is not. Elsewhere nothing.
  void check();
  // Asks again, after kRetryWait seconds, a check whose read failed.
  void tick(double elapsed);
  // The period a settlement runs or ran for in this process; kNone when none.
  int64_t settling() const { return settling_; }
  bool retry_pending() const { return retry_; }
  static constexpr int64_t kNone = INT64_MIN;

 private:
  void ask(int64_t period);
  void settle(int64_t period);

  steps steps_;
  int64_t settling_ = kNone;
  bool retry_ = false;
  double waited_ = 0.0;
  alive_guard alive_;
};

}  // namespace grade
