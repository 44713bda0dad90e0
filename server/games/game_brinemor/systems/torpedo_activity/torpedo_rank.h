// TorpedoRank: the torpedo ranking's cache of its eight lists (torpedo_rank_fields), read
// from torpedo_activity through the game database's worker. A list is asked again at
// most once per half hour (its refresh slot's time, the next :00 or :30 after an answer)
// unless forced; a request always answers what the list holds, and an answer replaces
// the list for the requests after it. Lists 5 and 6 share a slot and are asked together.
// Made and owned by TorpedoActivitySys, whose day rank type it reads. Game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_names.h"
#include "sshare/db/field.h"
#include "sshare/frame/alive_guard.h"

namespace fish_torpedo_activity {

// Monday 1 to Sunday 7 of the local date of `time`.
int weekday_of(time_t time);
// A stored number's low 32 bits (a 64-bit value is cut); 0 when absent or not a number.
int32_t low_bits(const bson_doc& doc, const std::string& key);

// A row of a ranking.
struct TorpedoRankEntry {
  int32_t playerId = 0;
  int32_t gold = 0;  // the ranking value, its low 32 bits
  int32_t useCount = 0;
  uint8_t vipLevel = 0;
  std::string nickName;
  int16_t headid = 0;
  int16_t frameid = 0;
  uint8_t gender = 0;
};
using rank_entries = std::vector<TorpedoRankEntry>;
using rank_entries_ptr = std::shared_ptr<const rank_entries>;

// Walks the first min(limit, size) entries of a list as it was when the cursor was made
// (a later refresh does not change it); the current entry's rank is its index + 1.
class TorpedoRankCursor {
 public:
  void init(int limit, rank_entries_ptr list);
  void reset() { index_ = 0; }
  bool hasNext() const { return index_ < end(); }
  // REQUIRES: hasNext().
  const TorpedoRankEntry& current() const { return (*list_)[index_]; }
  int rank() const { return static_cast<int>(index_) + 1; }
  void next() { ++index_; }
  std::size_t size() const { return end(); }

 private:
  std::size_t end() const;

  rank_entries_ptr list_;
  std::size_t index_ = 0;
  std::size_t limit_ = 0;
};

class TorpedoRank {
 public:
  static constexpr std::size_t kLists = kTorpedoRankKinds;
  static constexpr std::size_t kRefreshSlots = 7;
  // A refresh's answer: ok false when the read failed (the list kept); the list as read.
  using refreshed_fn = std::function<void(bool ok, const rank_entries_ptr& list)>;

  // `rank_type` is the owner's day rank type, `minimums` its list minimum table; both
  // outlive the cache.
  TorpedoRank(const int32_t& rank_type, const std::array<int32_t, kLists>& minimums);

  // The cursor over list (0 to 7) with the limit. When forced, or when the list's refresh
  // time has come and no read of it is under way, the refresh of today (or yesterday) is
  // asked first (of lists 5 and 6 together); the cursor is over the content held now.
  TorpedoRankCursor getList(std::size_t list, int limit, bool force, bool previous_day);
  // Asks the list of the day (its weekday's rank type row and threshold row), at most
  // `limit` documents; `done` at the answer, which replaces the list (unless a later read
  // was asked) and, from list 6 or any but 5, moves the slot's time. False, with nothing
  // asked and done never run, when the weekday or threshold row (or its entry) is missing.
  bool refresh(std::size_t list, int limit, time_t day, refreshed_fn done = {});
  TorpedoRankCursor cursor(std::size_t list, int limit) const;
  // The slot's next refresh time (0 until its first answer).
  int64_t nextRefreshTime(std::size_t list) const;
  // Empties the list (its time stays).
  void clear(std::size_t list);

  // The list's query and sort for the day, when its rows are there.
  struct query_of_day {
    bson_doc query;
    bson_doc sort;
  };
  bool queryOf(std::size_t list, time_t day, query_of_day* out) const;
  // The entries of found documents, in order, up to the first whose value is 0 (or
  // absent) or, with a minimum, below it (compared without sign).
  static rank_entries fillEntries(const std::vector<bson_doc>& found, const torpedo_rank_row& row,
                                  const int32_t* minimum);

 private:
  const int32_t& rankType_;
  const std::array<int32_t, kLists>& minimums_;
  std::array<rank_entries_ptr, kLists> lists_;
  std::array<Tfield<long long>, kRefreshSlots> nextRefresh_;
  std::array<uint64_t, kLists> asked_{};     // the last read asked of each list
  std::array<uint64_t, kLists> answered_{};  // the last read answered
  uint64_t reads_ = 0;
  alive_guard alive_;
};

}  // namespace fish_torpedo_activity
