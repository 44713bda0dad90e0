// The game and configuration databases against the MongoDB stand-in (the indexes the game
// database creates: the core's own and the features' from the feature list), and the
// collection-name and sort constants.
#include <gtest/gtest.h>

#include <mongoc/mongoc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "capture_logger.h"
#include "mongo_standin.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_records.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "game_brinemor/systems/torpedo/torpedo_records.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"

namespace {

using persist_test::capture_logger;

// Index names of one collection, read with the driver directly.
std::set<std::string> index_names(mongoc_client_t* client, const std::string& db, const std::string& coll) {
  std::set<std::string> names;
  // The collection handle and the cursor belong to this function and are released at its end; the
  // client stays the caller's.
  mongoc_collection_t* c = mongoc_client_get_collection(client, db.c_str(), coll.c_str());
  mongoc_cursor_t* cursor = mongoc_collection_find_indexes_with_opts(c, nullptr);
  const bson_t* doc = nullptr;
  // doc points into the cursor and is valid only until the next step, so the name is copied into
  // the set at once. A collection that does not exist yields no documents and so an empty set.
  while (mongoc_cursor_next(cursor, &doc)) {
    bson_iter_t it;
    if (bson_iter_init_find(&it, doc, "name")) names.insert(bson_iter_utf8(&it, nullptr));
  }
  mongoc_cursor_destroy(cursor);
  mongoc_collection_destroy(c);
  return names;
}

// The game database's 53 indexes: collection, keys in order, label.
using index_row = std::tuple<std::string, std::vector<std::pair<std::string, int>>, std::string>;
// The order of rows is free, since both sides are sorted before comparing, but repeats count: the
// two brinemorKsScore rows are listed twice on purpose of the comparison. Key order and direction
// (1 ascending, -1 descending) matter. Labels need not be unique within a collection: the two
// TorpedoRank rows share "_genTime_" and differ in their keys.
const std::vector<index_row> kGameIndexes = {
    {"brinemor_player", {{"player_id", 1}}, "_player_id_"},
    {"brinemor_table", {{"room_id", 1}, {"table_id", 1}}, "_room_id_table_id_"},
    {"brinemor_room", {{"room_id", 1}}, "_room_id_"},
    {"brinemor_cfg", {{"key", 1}}, "_key_"},
    {"brinemorUpLevelTime", {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
    {"personTimeGlobalDay", {{"date", 1}, {"roomId", 1}}, "_date_roomId_"},
    {"personTimeGlobalDay", {{"date", 1}, {"roomId", 1}, {"fishId", 1}, {"playerId", 1}}, "_date_r_f_p_"},
    {"brinemorKsScore", {{"playerId", 1}}, "_playerId_"},
    {"brinemorKsScore", {{"playerId", 1}, {"moneyType", 1}}, "_playerId_moneyType_"},
    {"torpedo_activity", {{"playerId", 1}}, "_playerId_"},
    {"brinemorSpittorSnatchActivity", {{"playerId", 1}}, "_playerId_"},
    {"brinemorSpittorSnatchActivity", {{"killCount", 1}}, "_killCount_"},
    {"brinemorKsScore", {{"playerId", 1}}, "_playerId_"},
    {"brinemorKsScore", {{"playerId", 1}, {"moneyType", 1}}, "_playerId_moneyType_"},
    {"brinemorDragonPalacePlayer", {{"weekCount", 1}, {"playerId", 1}}, "_weekCount_playerId_"},
    {"brinemorDragonPalacePlayer", {{"weekDimensityHistory", 1}}, "_weekDimensityHistory_"},
    {"brinemorDragonRoomRank", {{"weekCount", 1}}, "_weekCount_"},
    {"brinemorChipPalacePlayer", {{"playerId", 1}}, "_playerId_"},
    {"brinemorChipPalacePlayer", {{"weekChip", -1}, {"weekTime", 1}}, "_weekChip_weekTime_"},
    {"brinemorChipPalacePlayer", {{"weekChip", 1}}, "_weekChipScale_"},
    {"brinemorChipPalaceRank", {{"week", 1}}, "_week_"},
    {"brinemorChipPalaceRank", {{"id", 1}}, "_id_"},
    {"brinemorMiddlePlayer", {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
    {"brinemorMiddlePlayer", {{"genTime", 1}}, "_genTime_"},
    {"brinemorMiddleRoomRank", {{"genTime", 1}}, "_genTime_"},
    {"brinemorAdvancedDailyPlayer", {{"genTime", 1}}, "_genTime_"},
    {"brinemorAdvancedDailyPlayer", {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
    {"brinemorAdvancedWeeklyPlayer", {{"week", 1}}, "_week_"},
    {"brinemorAdvancedWeeklyPlayer", {{"week", 1}, {"playerId", 1}}, "_week_playerId_"},
    {"brinemorAdvancedDailyRoomRank", {{"genTime", 1}}, "_genTime_"},
    {"brinemorAdvancedWeeklyRoomRank", {{"week", 1}}, "_week_"},
    {"brinemorArmedSharkPlayer", {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
    {"brinemorArmedSharkPlayer", {{"genTime", 1}}, "_genTime_"},
    {"brinemorArmedSharkRoomRank", {{"genTime", 1}}, "_genTime_"},
    {"brinemorLegendaryFishPlayer", {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
    {"brinemorLegendaryFishPlayer", {{"genTime", 1}}, "_genTime_"},
    {"brinemorLegendaryFishPlayer", {{"playerId", 1}}, "_playerId_"},
    {"brinemorLegendaryFishRank", {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
    {"brinemorLegendaryFishRoomRank", {{"genTime", 1}}, "_genTime_"},
    {"brinemorMythicalPlayer", {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
    {"brinemorMythicalPlayer", {{"genTime", 1}}, "_genTime_"},
    {"brinemorMythicalRoomRank", {{"genTime", 1}}, "_genTime_"},
    {"grandprix_activity", {{"genTime", 1}, {"dailyPoints", -1}}, "_genTime_dailyPoints_"},
    {"grandprix_activity", {{"seasonPoints", -1}}, "_seasonPoints_"},
    {"grandprixDailyRank", {{"genTime", 1}}, "_genTime_"},
    {"treasureHuntPlayer", {{"playerId", 1}}, "_playerId_"},
    {"brinemorNewGuidePlayer", {{"playerId", 1}}, "_playerId_"},
    {"brinemorActivityKillCrabPlayer", {{"playerId", 1}}, "_playerId_"},
    {"brinemorActivityKillCrabPlayer", {{"harmValue", -1}}, "_harmValue_"},
    {"pumpPlayerBrokenInfo", {{"genTime", 1}}, "_genTime_"},
    {"TorpedoRank", {{"genTime", 1}}, "_genTime_"},
    {"TorpedoRank", {{"genTime", 1}, {"rankType", 1}}, "_genTime_"},
    {"rankItem", {{"playerId", 1}}, "_playerId_"},
    {"qualifying_activity", {{"playerId", 1}}, "_playerId_"},
    {"qualifying_activity", {{"season", 1}, {"score", -1}}, "_season_score_"},
};

std::vector<index_row> rows_of(const std::vector<db_index_spec>& specs) {
  std::vector<index_row> rows;
  // Takes just the three parts the table lists; whatever else a spec holds is not compared.
  for (const db_index_spec& s : specs) rows.emplace_back(s.collection, s.keys, s.label);
  return rows;
}

// Takes the rows by value, so the caller's list keeps its order. Tuples compare by collection,
// then keys, then label, and equal rows stay side by side instead of being merged.
std::vector<index_row> sorted(std::vector<index_row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A game database handed the features' indexes, as the engine's start-up does.
void hand_feature_indexes(db_game& db) { db.set_feature_indexes(feature_game_db_indexes(module_features())); }

TEST(DbGameTest, CoreAndFeatureIndexesAreTheGameDatabasesIndexes) {
  // Core and feature indexes come from separate sources and are joined here, so moving an index
  // from one to the other leaves this comparison unchanged. An index lost or listed twice in the
  // move would break it.
  std::vector<index_row> all = rows_of(core_game_db_indexes());
  const std::vector<index_row> features = rows_of(feature_game_db_indexes(module_features()));
  all.insert(all.end(), features.begin(), features.end());
  EXPECT_EQ(sorted(all), sorted(kGameIndexes)) << "same collections, keys and labels, repeats included";

  // Each feature indexes only collections it declares, and no feature indexes a core one.
  std::set<std::string> core;
  // Collected by name, since ownership is decided per collection and not per index.
  for (const db_index_spec& s : core_game_db_indexes()) core.insert(s.collection);
  for (const feature* f : module_features()) {
    std::set<std::string> declared;
    // A feature lists pointers to its collection names, so they are dereferenced to compare texts
    // and not addresses.
    for (const std::string* c : f->collections) declared.insert(*c);
    for (const db_index_spec& s : f->indexes) {
      // Two separate rules: the collection must be among those this feature declares, and it must
      // not be one that the core indexes. A feature that declared a core collection would pass the
      // first and fail the second.
      EXPECT_TRUE(declared.count(s.collection)) << f->name << " indexes " << s.collection;
      EXPECT_FALSE(core.count(s.collection)) << f->name << " indexes the core's " << s.collection;
    }
  }
}

TEST(DbGameTest, CreatesExactlyItsIndexesOnce) {
  testsupport::MongoStandin standin;
  // Created before the database, so that it is registered during init and outlives db.
  capture_logger log;
  db_game db;
  // Has to come before init, which is when the indexes are created. A later init creates nothing,
  // so indexes handed over afterwards would not be picked up by it.
  hand_feature_indexes(db);
  db.init(standin.host_port(), "brinegame");
  // A failed index creation would leave an "E ensure_index" line, so an empty log means that none
  // failed.
  EXPECT_TRUE(log.lines().empty());
  // One command goes out per spec, repeats included: the brinemorKsScore pair is listed twice and
  // gives four commands, but only two indexes on the server.
  EXPECT_EQ(standin.commands("createIndexes").size(), 55u);

  // The names as the server holds them, built from keys and directions, plus the _id_ index that
  // MongoDB adds by itself. Labels don't appear: {weekChip: 1}, labelled "_weekChipScale_", is
  // stored as weekChip_1, and the two TorpedoRank indexes stay distinct despite their common
  // label.
  const std::map<std::string, std::set<std::string>> expected = {
      {"brinemor_player", {"_id_", "player_id_1"}},
      {"brinemor_table", {"_id_", "room_id_1_table_id_1"}},
      {"brinemor_room", {"_id_", "room_id_1"}},
      {"brinemor_cfg", {"_id_", "key_1"}},
      {"brinemorUpLevelTime", {"_id_", "genTime_1_playerId_1"}},
      {"personTimeGlobalDay", {"_id_", "date_1_roomId_1", "date_1_roomId_1_fishId_1_playerId_1"}},
      {"brinemorKsScore", {"_id_", "playerId_1", "playerId_1_moneyType_1"}},
      {"torpedo_activity", {"_id_", "playerId_1"}},
      {"brinemorSpittorSnatchActivity", {"_id_", "playerId_1", "killCount_1"}},
      {"brinemorDragonPalacePlayer", {"_id_", "weekCount_1_playerId_1", "weekDimensityHistory_1"}},
      {"brinemorDragonRoomRank", {"_id_", "weekCount_1"}},
      {"brinemorChipPalacePlayer", {"_id_", "playerId_1", "weekChip_-1_weekTime_1", "weekChip_1"}},
      {"brinemorChipPalaceRank", {"_id_", "week_1", "id_1"}},
      {"brinemorMiddlePlayer", {"_id_", "genTime_1_playerId_1", "genTime_1"}},
      {"brinemorMiddleRoomRank", {"_id_", "genTime_1"}},
      {"brinemorAdvancedDailyPlayer", {"_id_", "genTime_1", "genTime_1_playerId_1"}},
      {"brinemorAdvancedWeeklyPlayer", {"_id_", "week_1", "week_1_playerId_1"}},
      {"brinemorAdvancedDailyRoomRank", {"_id_", "genTime_1"}},
      {"brinemorAdvancedWeeklyRoomRank", {"_id_", "week_1"}},
      {"brinemorArmedSharkPlayer", {"_id_", "playerId_1_genTime_1", "genTime_1"}},
      {"brinemorArmedSharkRoomRank", {"_id_", "genTime_1"}},
      {"brinemorLegendaryFishPlayer", {"_id_", "genTime_1_playerId_1", "genTime_1", "playerId_1"}},
      {"brinemorLegendaryFishRank", {"_id_", "genTime_1_playerId_1"}},
      {"brinemorLegendaryFishRoomRank", {"_id_", "genTime_1"}},
      {"brinemorMythicalPlayer", {"_id_", "playerId_1_genTime_1", "genTime_1"}},
      {"brinemorMythicalRoomRank", {"_id_", "genTime_1"}},
      {"grandprix_activity", {"_id_", "genTime_1_dailyPoints_-1", "seasonPoints_-1"}},
      {"grandprixDailyRank", {"_id_", "genTime_1"}},
      {"treasureHuntPlayer", {"_id_", "playerId_1"}},
      {"brinemorNewGuidePlayer", {"_id_", "playerId_1"}},
      {"brinemorActivityKillCrabPlayer", {"_id_", "playerId_1", "harmValue_-1"}},
      {"pumpPlayerBrokenInfo", {"_id_", "genTime_1"}},
      {"TorpedoRank", {"_id_", "genTime_1", "genTime_1_rankType_1"}},
      {"rankItem", {"_id_", "playerId_1"}},
  };
  // Reads through a driver client of its own, so the check rests on what the server stored and not
  // on what db_game reports.
  mongoc_client_t* client = mongoc_client_new(standin.uri().c_str());
  for (const auto& [coll, names] : expected) {
    SCOPED_TRACE(coll);
    // Compares whole sets, so an extra index on a listed collection fails just as a missing one
    // does.
    EXPECT_EQ(index_names(client, "brinegame", coll), names);
  }
  mongoc_client_destroy(client);

  // The first init's commands are dropped, so anything found below could only come from the second
  // one.
  standin.clear_commands();
  db.init(standin.host_port(), "brinegame");
  EXPECT_TRUE(standin.commands("createIndexes").empty()) << "a second init creates nothing";
}

TEST(DbGameTest, WithoutTheFeaturesIndexesOnlyTheCoresAreCreated) {
  testsupport::MongoStandin standin;
  db_game db;
  // No feature indexes are handed over first; init must work without them and fall back to the
  // core's list alone.
  db.init(standin.host_port(), "brinegame");
  // Compared with the size of the list and not a fixed number, so a new core index needs no change
  // here. Repeated specs count on both sides.
  EXPECT_EQ(standin.commands("createIndexes").size(), core_game_db_indexes().size());
  mongoc_client_t* client = mongoc_client_new(standin.uri().c_str());
  EXPECT_EQ(index_names(client, "brinegame", "brinemorKsScore"),
            (std::set<std::string>{"_id_", "playerId_1", "playerId_1_moneyType_1"}));
  // Not even _id_ is there: MongoDB creates a collection with its first index or document, and
  // nothing has touched this one.
  EXPECT_TRUE(index_names(client, "brinegame", "TorpedoRank").empty()) << "a feature's collection";
  mongoc_client_destroy(client);
}

TEST(DbGameTest, UnreachableServerLogsOneLinePerIndexAndStaysInitialised) {
  // Registered before init, since the lines to be checked are written while it runs.
  capture_logger log;
  db_game db;
  hand_feature_indexes(db);
  // Kept in scope for the whole test, so that the port stays reserved while init tries to reach
  // it.
  const testsupport::ReservedPort dead;  // nothing listens there
  db.init("127.0.0.1:" + std::to_string(dead.port()), "brinegame");
  const std::vector<std::string> lines = log.lines();
  // As many lines as there are specs: a failed index does not stop the ones after it, and each is
  // reported once.
  EXPECT_EQ(lines.size(), 55u);
  for (const std::string& l : lines) EXPECT_EQ(l.rfind("E ensure_index mongo操作错误码 ", 0), 0u) << l;
  // Failing to create indexes does not undo init, so the object does not fall back to the state
  // where calls answer "db not init!".
  EXPECT_TRUE(db.is_initialised());
}

TEST(DbGameTest, ConfigurationDatabaseIsASingletonWithoutIndexes) {
  // The two accessors must lead to the same object, or code using one would miss an init done
  // through the other.
  EXPECT_EQ(db_conf::instance(), db_conf::get_instance());
  EXPECT_EQ(db_game::get_instance(), db_game::get_instance());
  // The instance is shared by the whole process, so this holds only while nothing else in the test
  // program initialises it. The tests above use local db_game objects and leave the singletons
  // alone.
  EXPECT_FALSE(db_conf::instance()->is_initialised());
}

TEST(DbNamesTest, ConstantsHoldTheirExactValues) {
  // Each constant is paired with its literal value, so a changed spelling fails here. Forms such
  // as "pumpExcute" and "pump_player_borken_info" must stay as they are: they name collections,
  // and another spelling would address a different, empty one. The title arrays count from 0 while
  // their texts count from 1, so index 1 of the reward contents is "GrandPrixRewardContent2".
  const std::vector<std::pair<const std::string*, const char*>> names = {
      {&tbl_brinemor_player, "brinemor_player"},
      {&fld_player_id, "player_id"},
      {&tbl_brinemorUpLevelTime, "brinemorUpLevelTime"},
      {&tbl_global_activity_cfg, "global_activity_cfg"},
      {&tbl_TorpedoRank, "TorpedoRank"},
      {&tbl_brinemorBulletHead, "brinemorBulletHead"},
      {&tbl_AllFishLog, "AllFishLog"},
      {&tbl_brinemorEveryDay, "brinemorEveryDay"},
      {&tbl_pumpWelFareLotter, "pumpWelFareLotter"},
      {&tbl_pump_player_borken_info, "pump_player_borken_info"},
      {&tbl_pump_player_get_contribution, "pump_player_get_contribution"},
      {&tbl_pumpExcute, "pumpExcute"},
      {&tbl_player_quest, "player_quest"},
      {&fld_playerId, "playerId"},
      {&tbl_pumpNewPlayerRedPacket, "pumpNewPlayerRedPacket"},
      {&txt_grand_prix_title[0], "GrandPrixTitle1"},
      {&txt_grand_prix_title[1], "GrandPrixTitle2"},
      {&txt_grand_prix_reward_content[1], "GrandPrixRewardContent2"},
      {&txt_fish_rank_title, "FishRankTitle"},
      {&txt_fish_rank_content, "FishRankContent"},
  };
  // Dereferenced on the left, so the comparison is by text.
  for (const auto& [constant, value] : names) EXPECT_EQ(*constant, value);

  // The JSON text fixes the order of the fields as well as their values, which matters for
  // sorting. In sort_armed_shark_daily the higher dailyTotalPoints come first, and equal points
  // are ordered by the smaller pointModifyTime; swapping the two would rank by time. In the sel_
  // documents a 1 means that the field is included, not a direction.
  const std::vector<std::pair<const bson_doc*, const char*>> specs = {
      {&sort_arena_day_points, R"({ "dayPoints" : -1 })"},
      {&sort_armed_shark_daily, R"({ "dailyTotalPoints" : -1, "pointModifyTime" : 1 })"},
      {&sort_medium_single_max, R"({ "singleMax" : -1, "singleModifyTime" : 1 })"},
      {&sort_grand_prix_points[0], R"({ "dailyPoints" : -1 })"},
      {&sort_grand_prix_points[1], R"({ "seasonPoints" : -1 })"},
      {&sel_torpedo_gold_limits,
       R"({ "goldKillMin" : 1, "goldKillMax" : 1, "torpedoId" : 1, "goldUseMin" : 1, "goldUseMax" : 1 })"},
      {&sel_kill_send_score_pool, R"({ "playerScorePool" : 1, "LastModifyTime" : 1, "deadTime" : 1 })"},
      {&torpedo_rank_fields[2].ascending, R"({ "sliverTorpedoMaxCoin" : 1 })"},
      {&torpedo_rank_fields[5].descending, R"({ "goldHoopTorpedoTopCoin" : -1 })"},
      {&torpedo_rank_fields[7].descending, R"({ "weekCoin" : -1 })"},
  };
  // to_json writes fields in the order they were added, so a reordered specification fails even
  // with the same content.
  for (const auto& [doc, json] : specs) EXPECT_EQ(doc->to_json(), json);
  // Rows 6 and 7 differ in kind: row 6 has a use-count field of its own, while row 7 names
  // weekCoin, the same field that its descending sort uses.
  EXPECT_EQ(torpedo_rank_fields[6].use_count_field, "goldHoopTorpedoUseCount");
  EXPECT_EQ(torpedo_rank_fields[7].use_count_field, "weekCoin");
}

}  // namespace
