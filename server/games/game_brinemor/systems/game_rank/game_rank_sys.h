// GameRankSys: the server-wide system of the torpedo rankings (type id 13), created by
// GlobalSysMgr::init. For each torpedo item 24 to 27 (kinds 0 to 3) it keeps the players
// holding the most of it, best first, with what a rank row shows (nickname, VIP level,
// head and frame), and every player's counts in "rankItem" (one document per player, a
// count field "item_<id>" per torpedo). The item log's torpedo counts reach it as the play
// event torpedo_count_saved; VIP, head and frame changes and room entries (events 11, 12,
// 20) keep its rows and documents current; the torpedo rank handler (game_rank_packets)
// reads getTorpedoRank. The lists are read from "rankItem" at load, at start-up; play
// never waits on the database: writes go through the game database's worker.
// Host's calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"

class bson_doc;
class i_game_player;
namespace fish_space {
class logic_player;
}

// One ranked player of one torpedo kind.
struct stRankInfo {
  int32_t playerId = 0;
  std::string nickName;
  int64_t count = 0;
  int16_t VipLevel = 0;
  int16_t level = 0;  // set only when a save makes the entry
  int16_t headid = 0;
  int16_t frameid = 0;
};

class GameRankSys : public game_sys_base {
  GAME_SYS_TYPE(13)

 public:
  static constexpr int32_t kFirstTorpedo = 24;
  static constexpr int kKinds = 4;
  // Entries a kind keeps, and how many a load reads and a request shows.
  static constexpr std::size_t kMaxEntries = 30;
  static constexpr int kLoaded = 20;
  static constexpr std::size_t kShown = 20;

  // Results of getTorpedoRank (e_msg_result_def).
  static constexpr int kUnknown = 0;
  static constexpr int kSuccess = 1;
  static constexpr int kFail = 2;

  // Clears the four kinds and subscribes the events.
  void init() override;
  // Reads the four kinds from "rankItem"; true.
  bool load() override;

  // Records the player's new count of torpedo `itemId`: "$set" of the count field and the
  // profile (nickname, VIP level, head, frame) on the player's document (upserted), then
  // the kind's list. A ranked player takes the new count and the list is sorted again; a
  // count of 0 takes him out, the entry threshold then being the new last count (0 for an
  // empty list). An unranked player with a count above 0 enters a list of fewer than 30
  // entries, or a full one with a count above the threshold, the lowest leaving. Nothing
  // for a null player or an item id outside 24..27.
  void savePlayerRank(fish_space::logic_player* player, int itemId, int count);

  // Appends up to 20 entries of torpedo `itemId`, best first, to `out`; selfRank becomes
  // the requester's 0-based place among them (-1 when absent) and selfCount his count
  // when found (untouched otherwise). kUnknown for a null player (selfRank untouched) or an
  // item id outside 24..27; kFail, after logging, when a listed player has no entry (the
  // rows before it stay in out); kSuccess otherwise, also for an empty kind. Virtual so
  // that a stand-in can answer in its place.
  virtual int getTorpedoRank(i_game_player* player, int itemId, std::vector<stRankInfo>& out, int* selfRank,
                     int* selfCount);

  // Replaces kind `itemId`'s list by the first 20 "rankItem" documents with a count above
  // 0, by count descending; the 20th sets the entry threshold, a shorter load leaves it.
  // Nothing for an item id outside 24..27.
  void loadRank(int itemId);

  // The kind's entries in rank order (player id, count), its entry threshold and whether
  // it holds the player; for tests and checks. Empty / 0 / false outside 24..27.
  std::vector<std::pair<int32_t, int32_t>> rankList(int itemId) const;
  int32_t entryThreshold(int itemId) const;
  const stRankInfo* findEntry(int itemId, int32_t playerId) const;

  // "$set" of the field(s) on the player's "rankItem" document, upserted; nothing for a
  // null player.
  void saveVipLevel(i_game_player* player, int vip);
  void saveHeadFrame(i_game_player* player, int headid, int frameid);
  void saveNickName(i_game_player* player);

 private:
  struct kind_rank {
    std::vector<std::pair<int32_t, int32_t>> list;  // (player id, count), descending count
    std::map<int32_t, stRankInfo> records;
    int32_t threshold = 0;
  };

  static bool kind_of(int itemId, int& kind);
  static std::string count_field(int itemId);
  // Stable: equal counts keep their order.
  static void sort_list(kind_rank& rank);
  // Drops the last entry and takes the threshold from the new last (0 when none is left).
  static void drop_last(kind_rank& rank);
  static stRankInfo entry_of(fish_space::logic_player& player, int count);
  // "$set" of `fields` on the player's document, upserted, through the game database's worker.
  void set_fields(int32_t player_id, const bson_doc& fields);

  void onVipChange(play::vip_changed& changed);
  void onHeadFrameChange(play::head_frame_changed& changed);
  void onPlayerEnterRoom(play::seat_taken& taken);
  void onTorpedoCountSaved(play::torpedo_count_saved& saved);

  std::array<kind_rank, kKinds> kinds_;
  play::subscriptions subscriptions_;
};
