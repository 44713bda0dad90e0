/*
 * Turns arena records into ranking rows, and rows into stored history documents and back. The day
 * and week policies read the points of stored records into list entries, while the row builders
 * take the same points from a kept record. The history writers and the history reader share their
 * field names, so a renamed field must change on both sides.
 */
#include "game_brinemor/systems/arena_match/arena_ranks.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <optional>

#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/match_room.h"
#include "sshare/frame/tool_helper.h"

namespace fish_arena_match {

using Arena = fish_space::FishPlayerArenaMatchProxy;

namespace {

// The caller picks the day or week points by field index; rank stays unset here.
ArenaMatchRank row_of(const Arena& record, std::size_t points) {
  ArenaMatchRank row;
  match::take_row_profile(row, record);
  row.score = static_cast<int32_t>(record.get_int(points));
  return row;
}

// Takes seconds, since BSON dates count milliseconds; history_row divides by 1000 to get back.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

}  // namespace

void day_points_policy::read_points(const bson_doc& doc, entry& e) { read_number(doc, "dayPoints", e.score); }

void week_points_policy::read_points(const bson_doc& doc, entry& e) { read_number(doc, "weekPoints", e.score); }

bool day_points_policy::read_rest(const bson_doc& doc, entry& e) { return match::read_row_profile(doc, e); }

void day_points_policy::refresh(entry& listed, const entry& fresh) { match::refresh_row(listed, fresh); }

ArenaMatchRank day_row_of(const Arena& record) { return row_of(record, Arena::dayPoints); }
ArenaMatchRank week_row_of(const Arena& record) { return row_of(record, Arena::weekPoints); }

bson_doc day_history_doc(const ArenaMatchRank& row, int64_t day) {
  return bson_doc()
      .add("genTime", date_of(day))
      .add("player_id", row.playerId)
      .add("nickName", row.nickName)
      .add("rank", row.rank)
      .add("viplv", row.vip)
      .add("headid", row.headid)
      .add("frameid", row.frameid)
      .add("score", row.score);
}

// The week is stored beside genTime because genTime holds only the settled day, not the week's
// key.
bson_doc week_history_doc(const ArenaMatchRank& row, int64_t settled_day, int32_t week) {
  return bson_doc()
      .add("genTime", date_of(settled_day))
      .add("week", week)
      .add("player_id", row.playerId)
      .add("nickName", row.nickName)
      .add("rank", row.rank)
      .add("viplv", row.vip)
      .add("headid", row.headid)
      .add("frameid", row.frameid)
      .add("score", row.score);
}

// A nickname or date that is absent or of another BSON type leaves the new row's default.
std::shared_ptr<ArenaMatchRank> history_row(const bson_doc& doc) {
  auto row = std::make_shared<ArenaMatchRank>();
  read_number(doc, "player_id", row->playerId);
  if (const std::optional<bson_elem> nick = doc.get("nickName"); nick && nick->type() == BSON_TYPE_UTF8) {
    row->nickName = nick->utf8();
  }
  if (const std::optional<bson_elem> day = doc.get("genTime"); day && day->type() == BSON_TYPE_DATE_TIME) {
    row->genTime = day->date_ms() / 1000;
  }
  read_number(doc, "week", row->week);
  read_number(doc, "score", row->score);
  read_number(doc, "viplv", row->vip);
  read_number(doc, "rank", row->rank);
  read_number(doc, "headid", row->headid);
  read_number(doc, "frameid", row->frameid);
  return row;
}

int32_t week_of_day(int64_t day) {
  // Week 0 starts on this Monday, so a Sunday closes its week: 11 January is day 6, week 0; 12
  // January is day 7, week 1.
  const boost::gregorian::date first_monday(1970, 1, 5);
  const long days = (timeToDate(static_cast<time_t>(day)) - first_monday).days();
  // Integer division truncates toward zero, so earlier days are shifted to round down: day -1
  // gives -7 / 7 = -1, not week 0.
  return static_cast<int32_t>(days >= 0 ? days / 7 : (days - 6) / 7);
}

bool is_sunday(int64_t day) { return timeToDate(static_cast<time_t>(day)).day_of_week().as_number() == 0; }

}  // namespace fish_arena_match
