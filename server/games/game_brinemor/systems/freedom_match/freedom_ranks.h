// The freedom match's live lists: the row of a room's list of one stage, the policy by
// which the shared rank list reads the freedom records' top scores, the list's key (a
// stage's day and number in one value) and the stored form of a settled place
// ("freedomMatchRank"). Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/systems/grade_rank_list.h"
#include "sshare/db/bson_doc.h"

namespace fish_space {
class FishPlayerFreedomMatchProxy;
}

namespace fish_freedom_match {

struct FreedomMatchRank {
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;
  int32_t vip = 0;
  int32_t stage = 0;
  int32_t score = 0;  // the top score ("rankScore")
  int32_t headid = 0;
  int32_t frameid = 0;
  int64_t genTime = 0;  // the list's key (stage_key)
  int32_t roomId = 0;
};
using rank_rows = std::vector<std::shared_ptr<FreedomMatchRank>>;

// The lists read "rankScore".
struct top_score_policy {
  using entry = FreedomMatchRank;
  static int64_t points(const entry& e) { return e.score; }
  static void read_points(const bson_doc& doc, entry& e);
  static bool read_rest(const bson_doc& doc, entry& e);
  static void refresh(entry& listed, const entry& fresh);
};
using StageRankList = grade::rank_list<top_score_policy>;

// One key per stage of a day: day x 100 + stage.
constexpr int64_t stage_key(int64_t day, int32_t stage) { return day * 100 + stage; }
constexpr int64_t day_of_key(int64_t key) { return key / 100; }
constexpr int32_t stage_of_key(int64_t key) { return static_cast<int32_t>(key % 100); }

// The record's row: its player, looks, room, stage ("state") and top score.
FreedomMatchRank row_of(const fish_space::FishPlayerFreedomMatchProxy& record);
// A settled place, fields in their stored order.
bson_doc rank_doc(const FreedomMatchRank& row, int64_t day, int32_t stage);

}  // namespace fish_freedom_match
