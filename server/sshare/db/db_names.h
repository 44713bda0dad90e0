// Names of the MongoDB collections, key fields, text keys, sort orders and field
// selections that the module uses. All are built during static initialisation and never
// change; collection names are case-sensitive on the server and used exactly as written.
#pragma once

#include <array>
#include <string>

#include "sshare/db/bson_doc.h"

// Game and configuration databases: the core's collections and key fields (a feature's
// collections sit beside it, in systems/<feature>/<feature>_records.h).
extern const std::string tbl_brinemor_player;
extern const std::string fld_player_id;
extern const std::string tbl_brinemor_room;
extern const std::string tbl_brinemor_table;
extern const std::string tbl_brinemor_lobby;
extern const std::string tbl_brinemor_cfg;
extern const std::string tbl_personTimeGlobalDay;
extern const std::string tbl_brinemorUpLevelTime;
extern const std::string tbl_brinemorKsScore;
extern const std::string tbl_pumpPlayerBrokenInfo;
extern const std::string tbl_brinemorNewGuidePlayer;
extern const std::string tbl_brinemorSpittorSnatchActivity;

// Log database collections shared with the statistics collectors.
extern const std::string tbl_pumpPlayerMoney;
extern const std::string tbl_brinemorEveryDay;
extern const std::string tbl_AllFishLog;
extern const std::string tbl_logBossInfo;
extern const std::string tbl_pumpItemCompose;
extern const std::string tbl_pumpQualifyingSys;

// Log database collections of the log database's own writers.
extern const std::string tbl_pumpAllPlayerFireCountFishLevel;
extern const std::string tbl_pumpAllPlayerUpLevel;
extern const std::string tbl_pumpFishConsume;
extern const std::string tbl_pump_player_get_contribution;
extern const std::string tbl_pumpNewPlayerFireCountFishLevel;
extern const std::string tbl_pumpNewPlayerUpLevel;
extern const std::string tbl_pump_player_borken_info;
extern const std::string tbl_pump_player_pay_after_broken;

// Single-unit collections, key fields and text keys.
extern const std::string tbl_player_quest;
extern const std::string fld_playerId;
extern const std::string tbl_pumpNewPlayerRedPacket;
extern const std::string txt_fish_rank_title;
extern const std::string txt_fish_rank_content;
// Indexed by the ranking kind: 0 daily, 1 season.
extern const std::array<std::string, 2> txt_grand_prix_title;
extern const std::array<std::string, 2> txt_grand_prix_reward_content;

// Sort specifications and field selections for db_base::find and db_base::findone.
extern const bson_doc sort_arena_day_points;
extern const bson_doc sort_arena_week_points;
extern const bson_doc sort_arena_score;
extern const bson_doc sort_freedom_rank_score;
extern const bson_doc sort_armed_shark_daily;
extern const bson_doc sort_dragon_week;
extern const bson_doc sort_dragon_rank;
extern const bson_doc sort_legendary_top_hatch;
extern const bson_doc sort_mythical_total;
extern const bson_doc sort_medium_points;
extern const bson_doc sort_medium_single_max;
extern const bson_doc sort_high_rank_score;
extern const bson_doc sort_qualifying_score;
extern const bson_doc sort_kill_crab_harm;
extern const bson_doc sel_torpedo_gold_limits;
extern const bson_doc sel_kill_send_score_pool;
// Indexed by the ranking kind: 0 daily ({"dailyPoints": -1}), 1 season ({"seasonPoints": -1}).
extern const std::array<bson_doc, 2> sort_grand_prix_points;

// How a torpedo ranking chooses its documents: above the day's threshold (a rank-type-0
// day) or below it and above 0 (other days), or above 1 whatever the day.
enum class torpedo_rank_query { day_threshold, above_one };

// One row of the torpedo ranking table: the amount field, the use-count field and the two
// sorts on the amount field; the query rule; whether the order follows the day's rank
// type (ascending on a rank-type-1 day) or is always descending; the refresh slot whose
// time it shares; whether entries below the list's minimum end it.
struct torpedo_rank_row {
  std::string amount_field;
  std::string use_count_field;
  bson_doc ascending;
  bson_doc descending;
  torpedo_rank_query query = torpedo_rank_query::day_threshold;
  bool day_order = true;
  int refresh_slot = 0;
  bool has_minimum = false;
};
constexpr int kTorpedoRankKinds = 8;
// Indexed by the torpedo ranking kind 0 to 7.
extern const std::array<torpedo_rank_row, kTorpedoRankKinds> torpedo_rank_fields;
