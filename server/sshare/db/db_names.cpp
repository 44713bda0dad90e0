/*
 * Defines the constants of the database layer: plain strings, and BSON documents built once at
 * start-up from short field lists. spec_of makes each sort order and field selection, and
 * torpedo_row uses it to derive both sort directions of a ranking from one amount field. Within
 * this file the objects are initialised from top to bottom. Static objects of another file have no
 * such guarantee, so their constructors must not read these constants.
 */
#include "sshare/db/db_names.h"

namespace {

// Keeps the fields in the order given. In a sort that order is the rule itself: the first field
// decides and the later ones only break ties, so swapping two pairs changes the ranking.
bson_doc spec_of(std::initializer_list<std::pair<const char*, int>> fields) {
  bson_doc d;
  for (const auto& f : fields) d.add(f.first, f.second);
  return d;
}

}  // namespace

// These must stay real string objects: db_queue stores the address of a collection name with each
// queued write and reads it later on its own thread.
const std::string tbl_brinemor_player = "brinemor_player";
const std::string fld_player_id = "player_id";
const std::string tbl_brinemor_room = "brinemor_room";
const std::string tbl_brinemor_table = "brinemor_table";
const std::string tbl_brinemor_lobby = "brinemor_lobby";
const std::string tbl_brinemor_cfg = "brinemor_cfg";
const std::string tbl_personTimeGlobalDay = "personTimeGlobalDay";
const std::string tbl_brinemorUpLevelTime = "brinemorUpLevelTime";
const std::string tbl_brinemorKsScore = "brinemorKsScore";
const std::string tbl_pumpPlayerBrokenInfo = "pumpPlayerBrokenInfo";
const std::string tbl_brinemorNewGuidePlayer = "brinemorNewGuidePlayer";
const std::string tbl_brinemorSpittorSnatchActivity = "brinemorSpittorSnatchActivity";
const std::string tbl_pumpPlayerMoney = "pumpPlayerMoney";
const std::string tbl_brinemorEveryDay = "brinemorEveryDay";
const std::string tbl_AllFishLog = "AllFishLog";
const std::string tbl_logBossInfo = "logBossInfo";
const std::string tbl_pumpItemCompose = "pumpItemCompose";
const std::string tbl_pumpQualifyingSys = "pumpQualifyingSys";
const std::string tbl_pumpAllPlayerFireCountFishLevel = "pumpAllPlayerFireCountFishLevel";
const std::string tbl_pumpAllPlayerUpLevel = "pumpAllPlayerUpLevel";
const std::string tbl_pumpFishConsume = "pumpFishConsume";
const std::string tbl_pump_player_get_contribution = "pump_player_get_contribution";
const std::string tbl_pumpNewPlayerFireCountFishLevel = "pumpNewPlayerFireCountFishLevel";
const std::string tbl_pumpNewPlayerUpLevel = "pumpNewPlayerUpLevel";
// The spelling is the collection's name. Changing it would send the writes to another collection
// and leave the existing records behind.
const std::string tbl_pump_player_borken_info = "pump_player_borken_info";
const std::string tbl_pump_player_pay_after_broken = "pump_player_pay_after_broken";
const std::string tbl_player_quest = "player_quest";
const std::string fld_playerId = "playerId";
const std::string tbl_pumpNewPlayerRedPacket = "pumpNewPlayerRedPacket";
const std::string txt_fish_rank_title = "FishRankTitle";
const std::string txt_fish_rank_content = "FishRankContent";
const std::array<std::string, 2> txt_grand_prix_title = {"GrandPrixTitle1", "GrandPrixTitle2"};
const std::array<std::string, 2> txt_grand_prix_reward_content = {"GrandPrixRewardContent1", "GrandPrixRewardContent2"};

// In the sort orders -1 puts the highest value first and 1 the lowest.
const bson_doc sort_arena_day_points = spec_of({{"dayPoints", -1}});
const bson_doc sort_arena_week_points = spec_of({{"weekPoints", -1}});
const bson_doc sort_arena_score = spec_of({{"score", -1}});
const bson_doc sort_freedom_rank_score = spec_of({{"rankScore", -1}});
// Equal points are ordered by the earlier time: of two entries with 500 points, the one modified
// at time 10 comes before the one modified at time 20.
const bson_doc sort_armed_shark_daily = spec_of({{"dailyTotalPoints", -1}, {"pointModifyTime", 1}});
const bson_doc sort_dragon_week = spec_of({{"weekDimensityHistory", -1}, {"modifyTime", 1}});
// Ascending, unlike the score sorts: rank 1 comes before rank 2.
const bson_doc sort_dragon_rank = spec_of({{"rank", 1}});
const bson_doc sort_legendary_top_hatch = spec_of({{"topHatchPoints", -1}, {"modifyTime", 1}});
const bson_doc sort_mythical_total = spec_of({{"totalPoints", -1}, {"pointModifyTime", 1}});
const bson_doc sort_medium_points = spec_of({{"points", -1}, {"pointModifyTime", 1}});
// Ties are broken by singleModifyTime, the companion of singleMax, and not by the pointModifyTime
// that goes with points.
const bson_doc sort_medium_single_max = spec_of({{"singleMax", -1}, {"singleModifyTime", 1}});
const bson_doc sort_high_rank_score = spec_of({{"rankScore", -1}});
const bson_doc sort_qualifying_score = spec_of({{"score", -1}});
const bson_doc sort_kill_crab_harm = spec_of({{"harmValue", -1}});
// In a selection 1 means that the field is returned, not that it sorts ascending. A field missing
// from the list is absent from the document read, so code that starts to use another one must add
// it here.
const bson_doc sel_torpedo_gold_limits = spec_of({{"goldKillMin", 1}, {"goldKillMax", 1}, {"torpedoId", 1}, {"goldUseMin", 1}, {"goldUseMax", 1}});
const bson_doc sel_kill_send_score_pool = spec_of({{"playerScorePool", 1}, {"LastModifyTime", 1}, {"deadTime", 1}});
// Shares its index with txt_grand_prix_title and txt_grand_prix_reward_content, so the three
// arrays must keep the same order.
const std::array<bson_doc, 2> sort_grand_prix_points = {spec_of({{"dailyPoints", -1}}), spec_of({{"seasonPoints", -1}})};

namespace {
// Builds one table row. Both sorts come from the amount field, so they cannot drift apart from it:
// "weekCoin" gives {"weekCoin": 1} and {"weekCoin": -1}.
torpedo_rank_row torpedo_row(const char* amount, const char* use_count, torpedo_rank_query query, bool day_order,
                             int refresh_slot, bool has_minimum) {
  // The values fill torpedo_rank_row by position. Reordering its members without this line could
  // swap the two sorts or the two flags and still compile.
  return {amount, use_count, spec_of({{amount, 1}}), spec_of({{amount, -1}}), query, day_order, refresh_slot,
          has_minimum};
}
constexpr auto kThreshold = torpedo_rank_query::day_threshold;
constexpr auto kAboveOne = torpedo_rank_query::above_one;
}  // namespace

// The position of a row is its ranking kind, so rows must not be reordered. Kinds 5 and 6 share
// refresh slot 5 and the use-count field but rank by different amounts. Kind 7 has the fixed
// above-one query yet follows the day's order, and uses weekCoin for both fields. A row too few
// would still compile and leave a last row with empty field names.
const std::array<torpedo_rank_row, kTorpedoRankKinds> torpedo_rank_fields = {
    torpedo_row("normalTorpedoMaxCoin", "normalTorpedoUseCount", kThreshold, true, 0, false),
    torpedo_row("copperTorpedoMaxCoin", "copperTorpedoUseCount", kThreshold, true, 1, false),
    torpedo_row("sliverTorpedoMaxCoin", "sliverTorpedoUseCount", kThreshold, true, 2, false),
    torpedo_row("goldenTorpedoMaxCoin", "goldenTorpedoUseCount", kThreshold, true, 3, false),
    torpedo_row("diamondTorpedoMaxCoin", "diamondTorpedoUseCount", kThreshold, true, 4, false),
    torpedo_row("goldHoopTorpedoTopCoin", "goldHoopTorpedoUseCount", kAboveOne, false, 5, true),
    torpedo_row("goldHoopTorpedoMaxCoin", "goldHoopTorpedoUseCount", kAboveOne, false, 5, true),
    torpedo_row("weekCoin", "weekCoin", kAboveOne, true, 6, false),
};
