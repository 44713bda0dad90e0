/*
 * Reads ranking lists from the database and serves them from memory. getList decides whether a
 * list is due, refresh builds the query through queryOf and hands the read to the worker, and the
 * answer runs fillEntries and swaps in a new list. Lists are immutable and shared, so a cursor
 * keeps the one it was given. asked_ and answered_ hold read numbers that tell a read under way
 * from a finished one and let a late answer be passed over.
 */
#include "game_brinemor/systems/torpedo_activity/torpedo_rank.h"

#include <algorithm>
#include <utility>

#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "game_brinemor/tables/fish_torpedoranktype.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace fish_torpedo_activity {

namespace {

constexpr std::size_t kGoldHoopBest = 5;  // asked with list 6, whose answer moves their time
constexpr int32_t kAboveOne = 1;

}  // namespace

int32_t low_bits(const bson_doc& doc, const std::string& key) {
  const std::optional<bson_elem> value = doc.get(key);
  if (!value) return 0;
  switch (value->type()) {
    case BSON_TYPE_INT32: return value->int32();
    // The cut goes through unsigned so that just the low 32 bits stay: 4294967301 gives 5, and
    // 4294967296 gives 0, which fillEntries takes as the end of the list.
    case BSON_TYPE_INT64: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value->int64())));
    case BSON_TYPE_DOUBLE: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value->dbl())));
    default: return 0;
  }
}

int weekday_of(time_t time) {
  std::tm local{};
  (void)localtime_r(&time, &local);
  // tm_wday counts Sunday as 0, while queryOf looks up its weekday row by 7.
  return local.tm_wday == 0 ? 7 : local.tm_wday;
}

// ---- cursor ----------------------------------------------------------------------------

void TorpedoRankCursor::init(int limit, rank_entries_ptr list) {
  list_ = std::move(list);
  limit_ = limit > 0 ? static_cast<std::size_t>(limit) : 0;
  index_ = 0;
}

std::size_t TorpedoRankCursor::end() const { return list_ ? std::min(limit_, list_->size()) : 0; }

// ---- cache -----------------------------------------------------------------------------

TorpedoRank::TorpedoRank(const int32_t& rank_type, const std::array<int32_t, kLists>& minimums)
    : rankType_(rank_type), minimums_(minimums) {
  // Lists start empty rather than null, so a refreshed_fn gets a usable list even when the first
  // read fails.
  for (rank_entries_ptr& list : lists_) list = std::make_shared<const rank_entries>();
}

int64_t TorpedoRank::nextRefreshTime(std::size_t list) const {
  return nextRefresh_[static_cast<std::size_t>(torpedo_rank_fields[list].refresh_slot)].get();
}

void TorpedoRank::clear(std::size_t list) { lists_[list] = std::make_shared<const rank_entries>(); }

TorpedoRankCursor TorpedoRank::cursor(std::size_t list, int limit) const {
  TorpedoRankCursor c;
  c.init(limit, lists_[list]);
  return c;
}

TorpedoRankCursor TorpedoRank::getList(std::size_t list, int limit, bool force, bool previous_day) {
  const bool shared = torpedo_rank_fields[list].refresh_slot == torpedo_rank_fields[kGoldHoopBest].refresh_slot;
  // The pair counts as being read until both answers are in. Were list 5 alone checked, a call
  // between the two answers would ask both again, since it is list 6 that moves their time.
  const bool reading = shared ? asked_[kGoldHoopBest] != answered_[kGoldHoopBest] || asked_[6] != answered_[6]
                              : asked_[list] != answered_[list];
  const bool due = ToolHelper::get_instance()->getTime() >= nextRefreshTime(list) && !reading;
  if (force || due) {
    const time_t day = previous_day ? static_cast<time_t>(yesterday_midnight()) : static_cast<time_t>(today_midnight());
    if (shared) {
      (void)refresh(kGoldHoopBest, limit, day);
      (void)refresh(6, limit, day);
    } else {
      (void)refresh(list, limit, day);
    }
  }
  return cursor(list, limit);
}

bool TorpedoRank::queryOf(std::size_t list, time_t day, query_of_day* out) const {
  const torpedo_rank_row& row = torpedo_rank_fields[list];
  const Fish_TorpedoRankTypeData* weekday = Fish_TorpedoRankType::instance()->getData(weekday_of(day));
  if (!weekday) return false;
  const bool best_first = weekday->mRankType == 0;
  // The bounds sit in rows of their own, 0 or -1, in the same table as weekdays 1 to 7.
  const Fish_TorpedoRankTypeData* bounds = Fish_TorpedoRankType::instance()->getData(best_first ? 0 : -1);
  if (!bounds) return false;
  bson_doc value;
  if (row.query == torpedo_rank_query::day_threshold) {
    if (list >= bounds->mNoticeValue.size()) return false;
    const int32_t threshold = bounds->mNoticeValue[list];
    // Below the threshold, a stored 0 is no result: sorted lowest first it would end the list.
    value = best_first ? bson_doc().add("$gt", threshold) : bson_doc().add("$lt", threshold).add("$gt", 0);
  } else {
    value = bson_doc().add("$gt", kAboveOne);
  }
  out->query = bson_doc().add(row.amount_field, value);
  out->sort = row.day_order && rankType_ == 1 ? row.ascending : row.descending;
  return true;
}

rank_entries TorpedoRank::fillEntries(const std::vector<bson_doc>& found, const torpedo_rank_row& row,
                                      const int32_t* minimum) {
  rank_entries entries;
  for (const bson_doc& doc : found) {
    const int32_t value = low_bits(doc, row.amount_field);
    if (value == 0) break;
    // Reading stops here rather than skipping the entry, so the sort order decides what is kept.
    // Compared without sign, a value of -1 counts as 4294967295 and passes any minimum.
    if (minimum && static_cast<uint32_t>(value) < static_cast<uint32_t>(*minimum)) break;
    TorpedoRankEntry entry;
    read_number(doc, "playerId", entry.playerId);
    entry.gold = value;
    entry.useCount = low_bits(doc, row.use_count_field);
    read_number(doc, "vipLevel", entry.vipLevel);
    if (const std::optional<bson_elem> nick = doc.get("nickName"); nick && nick->type() == BSON_TYPE_UTF8) {
      entry.nickName = nick->utf8();
    }
    read_number(doc, "headid", entry.headid);
    read_number(doc, "frameid", entry.frameid);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool TorpedoRank::refresh(std::size_t list, int limit, time_t day, refreshed_fn done) {
  query_of_day asked;
  if (limit <= 0 || !queryOf(list, day, &asked)) {
    get_logger()->errorFmt("TorpedoRank: list %d of weekday %d has no rank type or threshold row; it keeps its content",
                           static_cast<int>(list), weekday_of(day));
    return false;
  }
  // Numbers are shared by the lists and start at 1, so the zeroed arrays mean nothing asked. With
  // reads 7 and 8 asked of one list, the answer to 7 finds 8 in asked_ and leaves the list alone,
  // though its done still gets what 7 found.
  const uint64_t read = ++reads_;
  asked_[list] = read;
  auto answer = [this, alive = alive_.watch(), list, read, done = std::move(done)](bool ok, std::vector<bson_doc> found) {
    // The answer can come after the cache is gone, so this check precedes any use of a member.
    if (alive.expired()) return;
    const bool latest = asked_[list] == read;
    // Set on failure too; otherwise the list would seem under way until a later read was answered,
    // and getList would not ask again unless forced. A failure does not move the slot's time, so a
    // due list stays due.
    if (latest) answered_[list] = read;
    if (!ok) {
      get_logger()->errorFmt("TorpedoRank: list %d not read; it keeps its content", static_cast<int>(list));
      if (done) done(false, lists_[list]);
      return;
    }
    const torpedo_rank_row& row = torpedo_rank_fields[list];
    auto entries = std::make_shared<const rank_entries>(
        fillEntries(found, row, row.has_minimum ? &minimums_[list] : nullptr));
    if (latest) {
      lists_[list] = entries;
      if (list != kGoldHoopBest) (void)next_half_hour_time(nextRefresh_[static_cast<std::size_t>(row.refresh_slot)]);
    }
    if (done) done(true, entries);
  };
  read_sorted_later(*db_game::get_instance(), tbl_torpedo_activity, asked.query, asked.sort, limit, std::move(answer));
  return true;
}

}  // namespace fish_torpedo_activity
