// grade_rank_list: the day rank list that the grade rooms, the matches and the activities
// keep in memory: one list per day (keyed by the day's local midnight), rebuilt from the
// day's ranked documents and updated live after each scoring, with the points bands the
// rooms show and the decision whether a scoring announces a rise. A room configures it with
// its entry (a policy), its limits and its bands; its system owns it. Game thread only.
//
// A Policy names the listed entry and how it is read and refreshed:
//   using entry = ...;  // has int32_t playerId, int rank, int64_t genTime
//   static int64_t points(const entry&);
//   // The points of a ranked document (the walk's stop rule reads them first).
//   static void read_points(const bson_doc&, entry&);
//   // The rest of the document; false when it names no player (it is not listed).
//   static bool read_rest(const bson_doc&, entry&);
//   // A listed entry takes a fresh record's scores and looks (its nickname stays).
//   static void refresh(entry& listed, const entry& fresh);
// A policy may take its reads and refresh from field lists instead (grade::listed_by_fields).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"

namespace grade {

// The profile fields of a ranked document: "playerId", "nickName", the room's VIP field
// (its stored name and member differ between rooms), "headid" and "frameid".
template <class E, class V>
constexpr auto profile_fields(const char* vip_name, V E::*vip) {
  return std::make_tuple(saved_entry::field{"playerId", &E::playerId}, saved_entry::field{"nickName", &E::nickName},
                         saved_entry::field{vip_name, vip}, saved_entry::field{"headid", &E::headid},
                         saved_entry::field{"frameid", &E::frameid});
}

// A policy's reads from its entry's field lists (saved_entry tuples): Derived::points_fields,
// the points, and Derived::listed_fields, the rest; a ranked document without "playerId"
// is not listed. Its refresh copies the members of Derived::refreshed (a tuple of member
// pointers).
template <class Derived>
struct listed_by_fields {
  template <class E>
  static void read_points(const bson_doc& doc, E& e) {
    saved_entry::read(doc, e, Derived::points_fields);
  }
  template <class E>
  static bool read_rest(const bson_doc& doc, E& e) {
    if (!doc.has_field("playerId")) return false;
    saved_entry::read(doc, e, Derived::listed_fields);
    return true;
  }
  template <class E>
  static void refresh(E& listed, const E& fresh) {
    std::apply([&](auto... member) { ((listed.*member = fresh.*member), ...); }, Derived::refreshed);
  }
};

struct rank_limits {
  // The settled places; a live list holds at most twice as many entries.
  int max_rank = 0;
  // The fewest points listed.
  int64_t rank_limit = 0;
  // A rise to this place or better is announced.
  int notice_places = 10;
  // Whether a live list holds at most max_rank entries: a newcomer to a full list enters
  // only with more points than its last entry, which then leaves. Otherwise the list holds
  // up to twice as many and refuses a newcomer to a full list.
  bool bounded = false;
};

// The points bands: for every entry ranked after `after_rank`, in list order, the first band
// whose last place is not before the entry's takes the entry's points, so each band ends
// as the points of its lowest listed entry. Only reset lowers them.
struct rank_bands {
  int after_rank = 3;
  std::vector<int> last_places;  // ascending, one per band
  std::vector<int64_t> points;   // one per band

  rank_bands() = default;
  rank_bands(int after, std::vector<int> places)
      : after_rank(after), last_places(std::move(places)), points(last_places.size(), 0) {}
  void take(int rank, int64_t entry_points) {
    if (rank <= after_rank) return;
    for (size_t i = 0; i < last_places.size(); ++i) {
      if (rank <= last_places[i]) {
        points[i] = entry_points;
        return;
      }
    }
  }
  // The band's points; 0 for an index outside the bands.
  int64_t get(int index) const {
    return index >= 0 && static_cast<size_t>(index) < points.size() ? points[static_cast<size_t>(index)] : 0;
  }
  void reset() { std::fill(points.begin(), points.end(), 0); }
};

// Where a list reads a day's ranked documents: those of the day sorted by points, highest
// first (equal points by the earlier change), at most `limit` (0: all). `done` runs with
// them, at once or at a later tick of the game thread; a failed read answers none.
using ranked_source = std::function<void(int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done)>;

template <class Policy>
class rank_list {
 public:
  using entry = typename Policy::entry;
  using entry_ptr = std::shared_ptr<entry>;
  using list = std::vector<entry_ptr>;

  rank_list(rank_limits limits, rank_bands bands, ranked_source source = {})
      : limits_(limits), bands_(std::move(bands)), source_(std::move(source)) {}
  rank_list(const rank_list&) = delete;
  rank_list& operator=(const rank_list&) = delete;

  // The day's list := the ranked documents walked in order: the walk stops at the first
  // with no points or fewer than the rank limit, at the (2 × max_rank + 1)th document, and
  // with `settle` once max_rank places are used; a document that names no player uses
  // its place and is not listed. Listed entries take the day and their place (the
  // document's index + 1); without `settle` they update the bands. True when the list is
  // not empty.
  bool build(int64_t day, const std::vector<bson_doc>& ranked, bool settle) {
    list& day_list = lists_[day];
    day_list.clear();
    for (size_t index = 0; index < ranked.size(); ++index) {
      const int i = static_cast<int>(index);
      const bson_doc& doc = ranked[index];
      auto listed = std::make_shared<entry>();
      Policy::read_points(doc, *listed);
      const int64_t points = Policy::points(*listed);
      if (points == 0 || points < limits_.rank_limit) break;
      if (Policy::read_rest(doc, *listed)) {
        listed->genTime = day;
        listed->rank = i + 1;
        if (!settle) bands_.take(listed->rank, points);
        day_list.push_back(std::move(listed));
      }
      if (settle && i == limits_.max_rank - 1) break;
      if (i > 2 * limits_.max_rank) break;
    }
    return !day_list.empty();
  }

  // The live update after a record's points changed (`fresh`: the record as an entry):
  // nothing below the rank limit. Without a list for `today` it is built from the source
  // first and the change applied when the documents come (changes meanwhile wait in
  // order); `announce` runs with the entry and its new place when it rose to a place up
  // to notice_places. The player's entry takes the record's scores; a player not listed
  // is appended while the list holds fewer than 2 × max_rank entries. Then the first
  // max_rank entries are put in rank order (all of them in a list no longer than that),
  // every entry is renumbered and the bands updated.
  using announce_fn = std::function<void(const entry& listed, int place)>;
  void update(const entry& fresh, int64_t today, announce_fn announce = {}) {
    if (Policy::points(fresh) < limits_.rank_limit) return;
    if (lists_.count(today) == 0) {
      waiting_.push_back({fresh, today, std::move(announce)});
      if (waiting_.size() == 1) request_build(today);
      return;
    }
    apply(fresh, today, announce);
  }

  // The day's list; null when there is none.
  const list* find(int64_t day) const {
    auto it = lists_.find(day);
    return it == lists_.end() ? nullptr : &it->second;
  }
  bool has(int64_t day) const { return lists_.count(day) != 0; }
  // The player's place in the day's list; 0 without list or entry.
  int place_of(int64_t day, int32_t player_id) const {
    const list* day_list = find(day);
    if (!day_list) return 0;
    for (const entry_ptr& e : *day_list) {
      if (e->playerId == player_id) return e->rank;
    }
    return 0;
  }
  // The player's entries in the day's list take its new head and frame; nothing without
  // that list.
  void set_looks(int64_t day, int32_t player_id, int32_t head, int32_t frame) {
    auto it = lists_.find(day);
    if (it == lists_.end()) return;
    for (const entry_ptr& e : it->second) {
      if (e->playerId != player_id) continue;
      e->headid = static_cast<decltype(e->headid)>(head);
      e->frameid = static_cast<decltype(e->frameid)>(frame);
    }
  }
  // An empty list for the day when it has none.
  void ensure(int64_t day) { (void)lists_[day]; }
  // Every list goes and the bands are 0 (a settlement).
  void reset() {
    lists_.clear();
    bands_.reset();
  }
  void drop(int64_t day) { lists_.erase(day); }
  // Every list but the day's goes.
  void keep_only(int64_t day) {
    std::erase_if(lists_, [day](const auto& held) { return held.first != day; });
  }
  // The bands are 0; the lists stay.
  void reset_bands() { bands_.reset(); }
  const rank_bands& bands() const { return bands_; }
  const rank_limits& limits() const { return limits_; }
  // Changes waiting for a list that is being built.
  size_t waiting() const { return waiting_.size(); }

 private:
  struct waiting_change {
    entry fresh;
    int64_t today;
    announce_fn announce;
  };

  // Rank order: more points first (a function object, so the sorts inline it).
  struct before {
    bool operator()(const entry_ptr& a, const entry_ptr& b) const { return Policy::points(*a) > Policy::points(*b); }
  };

  void request_build(int64_t day) {
    if (!source_) {
      answer(day, {});
      return;
    }
    // An answer after the list is gone is dropped.
    std::weak_ptr<char> alive = alive_.watch();
    source_(day, limits_.max_rank, [this, alive, day](std::vector<bson_doc> ranked) {
      if (!alive.expired()) answer(day, ranked);
    });
  }

  // The built list takes the changes that waited for it, in order.
  void answer(int64_t day, const std::vector<bson_doc>& ranked) {
    if (lists_.count(day) == 0) (void)build(day, ranked, false);
    std::deque<waiting_change> changes;
    changes.swap(waiting_);
    for (waiting_change& change : changes) {
      if (lists_.count(change.today) == 0) {
        // A change for another day (the day turned meanwhile) waits for its own list.
        waiting_.push_back(std::move(change));
        continue;
      }
      apply(change.fresh, change.today, change.announce);
    }
    if (!waiting_.empty()) request_build(waiting_.front().today);
  }

  void apply(const entry& fresh, int64_t today, const announce_fn& announce) {
    list& day_list = lists_[today];
    int old_place = 99;
    entry_ptr mine;
    for (const entry_ptr& e : day_list) {
      if (e->playerId == fresh.playerId) {
        mine = e;
        break;
      }
    }
    if (mine) {
      old_place = mine->rank;
      Policy::refresh(*mine, fresh);
    } else if (takes_newcomer(day_list, fresh)) {
      mine = std::make_shared<entry>(fresh);
      mine->genTime = today;
      day_list.push_back(mine);
    }
    const int max_rank = std::max(limits_.max_rank, 0);
    if (static_cast<int>(day_list.size()) > max_rank) {
      std::partial_sort(day_list.begin(), day_list.begin() + max_rank, day_list.end(), before{});
    } else {
      std::sort(day_list.begin(), day_list.end(), before{});
    }
    if (limits_.bounded && static_cast<int>(day_list.size()) > max_rank) {
      day_list.resize(static_cast<size_t>(max_rank));  // the last place leaves
      if (mine && std::find(day_list.begin(), day_list.end(), mine) == day_list.end()) mine.reset();
    }
    int new_place = 0;
    for (size_t i = 0; i < day_list.size(); ++i) {
      entry& e = *day_list[i];
      e.rank = static_cast<int>(i) + 1;
      bands_.take(e.rank, Policy::points(e));
      if (day_list[i] == mine) new_place = e.rank;
    }
    if (mine && announce && new_place < old_place && new_place <= limits_.notice_places) announce(*mine, new_place);
  }

  // Whether a player not listed enters the (rank-ordered) list.
  bool takes_newcomer(const list& day_list, const entry& fresh) const {
    const int size = static_cast<int>(day_list.size());
    if (!limits_.bounded) return size < 2 * limits_.max_rank;
    if (size < limits_.max_rank) return true;
    return limits_.max_rank > 0 && Policy::points(fresh) > Policy::points(*day_list.back());
  }

  rank_limits limits_;
  rank_bands bands_;
  ranked_source source_;
  std::map<int64_t, list> lists_;
  std::deque<waiting_change> waiting_;
  alive_guard alive_;
};

}  // namespace grade
