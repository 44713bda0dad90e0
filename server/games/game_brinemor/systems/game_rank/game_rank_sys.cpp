/*
 * Keeps a ranked list for each torpedo kind in memory and mirrors the players' counts and looks to
 * the database. Start-up fills the lists with a direct read; after that, events change the memory
 * and queue the matching write, and requests are answered from memory alone. Each kind holds a
 * sorted vector for the order and a map for the row contents, and the two must name the same
 * players. init has to come before load, because it empties the kinds.
 */
#include "game_brinemor/systems/game_rank/game_rank_sys.h"

#include <algorithm>

#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/systems/game_rank/game_rank_records.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"

namespace {

// Keeps the low 32 bits, the width of the list's ids: 4294967301 becomes 5. Ids have to pass
// through here before they are compared with a listed one.
int32_t low_id(int64_t player_id) { return static_cast<int32_t>(static_cast<uint32_t>(player_id)); }

bson_doc owner_query(int32_t player_id) { return bson_doc().add("playerId", static_cast<int>(player_id)); }

// The int of a document's field; 0 when absent or not a number.
int32_t int_of(const bson_doc& doc, const char* key) {
  const auto elem = doc.get(key);
  if (!elem || !elem->is_number()) return 0;
  return elem->number_as_int32();
}

}  // namespace

void GameRankSys::init() {
  for (kind_rank& rank : kinds_) rank = kind_rank();
  // Old subscriptions go before the new ones are added, so a second init does not have each event
  // handled twice.
  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&GameRankSys::onVipChange>(this));
  (void)subscriptions_.add(play::subscribe<&GameRankSys::onHeadFrameChange>(this));
  (void)subscriptions_.add(play::subscribe<&GameRankSys::onPlayerEnterRoom>(this));
  (void)subscriptions_.add(play::subscribe<&GameRankSys::onTorpedoCountSaved>(this));
}

bool GameRankSys::load() {
  for (int k = 0; k < kKinds; ++k) loadRank(kFirstTorpedo + k);
  return true;
}

// Writes `kind` even when it returns false: item 26 gives 2, item 28 gives 4 and false. The result
// must be tested before kinds_ is indexed.
bool GameRankSys::kind_of(int itemId, int& kind) {
  kind = itemId - kFirstTorpedo;
  return kind >= 0 && kind < kKinds;
}

std::string GameRankSys::count_field(int itemId) { return "item_" + std::to_string(itemId); }

void GameRankSys::sort_list(kind_rank& rank) {
  std::stable_sort(rank.list.begin(), rank.list.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
}

void GameRankSys::drop_last(kind_rank& rank) {
  if (!rank.list.empty()) {
    // The map entry goes first, while back() still names the player. After the pop his id would be
    // lost and his row would stay behind.
    rank.records.erase(rank.list.back().first);
    rank.list.pop_back();
  }
  rank.threshold = rank.list.empty() ? 0 : rank.list.back().second;
}

// Takes the looks from the player's current identity and the count from the caller.
stRankInfo GameRankSys::entry_of(fish_space::logic_player& player, int count) {
  const play::player_identity& who = play::identity_of(player);
  stRankInfo entry;
  entry.playerId = low_id(who.get_player_id());
  entry.nickName = who.get_nickname();
  entry.count = count;
  entry.VipLevel = static_cast<int16_t>(who.get_vip_level());
  entry.level = static_cast<int16_t>(who.get_player_level());
  entry.headid = who.headid().get();
  entry.frameid = who.frameid().get();
  return entry;
}

void GameRankSys::loadRank(int itemId) {
  int k = 0;
  if (!kind_of(itemId, k)) return;
  const std::string field = count_field(itemId);
  // Documents without this count field do not match either, so a player who never held this
  // torpedo is not read.
  const bson_doc query = bson_doc().add(field, bson_doc().add("$gt", 0));
  // The level is not among the fields, so a loaded entry keeps level 0.
  const bson_doc fields = bson_doc()
                              .add(field, 1)
                              .add("nickName", 1)
                              .add("playerId", 1)
                              .add("VipLevel", 1)
                              .add("headid", 1)
                              .add("frameid", 1);
  const bson_doc sort = bson_doc().add(field, -1);
  std::vector<bson_doc> docs;
  // Unlike the writes, this read is done on the calling thread and the documents are used right
  // after it.
  db_game::get_instance()->find(docs, tbl_rankItem, query, &fields, kLoaded, 0, &sort);

  kind_rank& rank = kinds_[k];
  rank.list.clear();
  rank.records.clear();
  for (std::size_t i = 0; i < docs.size() && i < static_cast<std::size_t>(kLoaded); ++i) {
    const bson_doc& doc = docs[i];
    stRankInfo entry;
    entry.playerId = int_of(doc, "playerId");
    // A name of another type is passed over and the entry keeps an empty one.
    if (const auto name = doc.get("nickName"); name && name->type() == BSON_TYPE_UTF8) entry.nickName = name->utf8();
    entry.count = int_of(doc, field.c_str());
    entry.VipLevel = static_cast<int16_t>(int_of(doc, "VipLevel"));
    entry.headid = static_cast<int16_t>(int_of(doc, "headid"));
    entry.frameid = static_cast<int16_t>(int_of(doc, "frameid"));
    // List and map are filled together, since getTorpedoRank fails on a listed player without a
    // record.
    rank.list.emplace_back(entry.playerId, static_cast<int32_t>(entry.count));
    rank.records[entry.playerId] = entry;
    // i starts at 0, so this is the 20th document, i = 19, and with the descending sort it has the
    // lowest count loaded.
    if (i + 1 == static_cast<std::size_t>(kLoaded)) rank.threshold = static_cast<int32_t>(entry.count);
  }
}

void GameRankSys::savePlayerRank(fish_space::logic_player* player, int itemId, int count) {
  int k = 0;
  if (!player || !kind_of(itemId, k)) return;
  const play::player_identity& who = play::identity_of(*player);
  const int32_t id = low_id(who.get_player_id());
  // Written before the list is looked at, so the document takes the count even when the player
  // stays unranked, and a count of 0 is stored as well.
  set_fields(id, bson_doc()
                     .add(count_field(itemId), count)
                     .add("nickName", who.get_nickname())
                     .add("VipLevel", static_cast<int>(static_cast<int16_t>(who.get_vip_level())))
                     .add("headid", static_cast<int>(who.headid().get()))
                     .add("frameid", static_cast<int>(who.frameid().get())));

  kind_rank& rank = kinds_[k];
  const auto ranked = rank.records.find(id);
  if (ranked != rank.records.end()) {
    const stRankInfo fresh = entry_of(*player, count);
    ranked->second.nickName = fresh.nickName;
    ranked->second.VipLevel = fresh.VipLevel;
    ranked->second.count = count;
    ranked->second.headid = fresh.headid;
    ranked->second.frameid = fresh.frameid;
    // The list carries its own copy of the count, and the sort goes by that copy, so it has to
    // change along with the record.
    for (auto& pair : rank.list) {
      if (pair.first == id) pair.second = count;
    }
    if (count != 0) {
      // A ranked player falling from 80 to 40 under a threshold of 50 brings it down to 40.
      rank.threshold = std::min(rank.threshold, static_cast<int32_t>(count));
      sort_list(rank);
      return;
    }
    // Out of the list and the map; the threshold is the new last count.
    rank.records.erase(ranked);
    // Follows the erase from the map so that both lose the player. The order of the rest is
    // unchanged, so no sort is needed.
    std::erase_if(rank.list, [id](const auto& pair) { return pair.first == id; });
    rank.threshold = rank.list.empty() ? 0 : rank.list.back().second;
    return;
  }
  if (count == 0) return;
  if (rank.records.size() >= kMaxEntries) {
    // A tie does not get in: with a threshold of 12, a count of 12 is turned away and 13 enters.
    if (count <= rank.threshold) return;
    rank.list.emplace_back(id, count);
    rank.records[id] = entry_of(*player, count);
    // The list holds 31 entries for a moment. The sort must come before drop_last, which removes
    // whatever stands at the end.
    sort_list(rank);
    drop_last(rank);
    return;
  }
  rank.list.emplace_back(id, count);
  rank.records[id] = entry_of(*player, count);
  rank.threshold = std::min(rank.threshold, static_cast<int32_t>(count));
  sort_list(rank);
}

// Reads memory only. The requester's place is looked for among the shown rows, so someone ranked
// 25th of 30 gets -1, like a player who is not listed at all.
int GameRankSys::getTorpedoRank(i_game_player* player, int itemId, std::vector<stRankInfo>& out, int* selfRank,
                                int* selfCount) {
  if (!player) return kUnknown;
  *selfRank = -1;
  int k = 0;
  if (!kind_of(itemId, k)) return kUnknown;
  const kind_rank& rank = kinds_[k];
  const int32_t requester = low_id(player->get_player_id());
  for (std::size_t i = 0; i < rank.list.size() && i < kShown; ++i) {
    const auto& [id, count] = rank.list[i];
    if (id == requester && *selfRank == -1) {
      *selfRank = static_cast<int>(i);
      *selfCount = count;
    }
    const auto found = rank.records.find(id);
    if (found == rank.records.end()) {
      get_logger()->errorFmt("鱼雷排行获取玩家鱼雷数错误 torpedoIndex:%d 玩家ID:%d", k, id);
      return kFail;
    }
    // Appended without clearing `out` first, so the caller passes an empty vector if he wants just
    // these rows.
    out.push_back(found->second);
  }
  return kSuccess;
}

// Returns a copy, which later saves do not change.
std::vector<std::pair<int32_t, int32_t>> GameRankSys::rankList(int itemId) const {
  int k = 0;
  if (!kind_of(itemId, k)) return {};
  return kinds_[k].list;
}

int32_t GameRankSys::entryThreshold(int itemId) const {
  int k = 0;
  return kind_of(itemId, k) ? kinds_[k].threshold : 0;
}

// The pointer leads into the map: it survives other players' inserts, but not this player's
// removal or a reload of the kind.
const stRankInfo* GameRankSys::findEntry(int itemId, int32_t playerId) const {
  int k = 0;
  if (!kind_of(itemId, k)) return nullptr;
  const auto found = kinds_[k].records.find(playerId);
  return found == kinds_[k].records.end() ? nullptr : &found->second;
}

// With upsert, a player without a document gets one holding the playerId of the query and these
// fields. "$set" leaves the other fields, such as the other torpedoes' counts, as they are.
void GameRankSys::set_fields(int32_t player_id, const bson_doc& fields) {
  const bson_doc query = owner_query(player_id);
  db_worker::write w{db_worker::write::kind::update, tbl_rankItem, query, bson_doc().add("$set", fields), true};
  (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_rankItem, query), std::move(w));
}

void GameRankSys::saveVipLevel(i_game_player* player, int vip) {
  if (player) set_fields(low_id(player->get_player_id()), bson_doc().add("VipLevel", vip));
}

void GameRankSys::saveHeadFrame(i_game_player* player, int headid, int frameid) {
  if (player) set_fields(low_id(player->get_player_id()), bson_doc().add("headid", headid).add("frameid", frameid));
}

void GameRankSys::saveNickName(i_game_player* player) {
  if (player) set_fields(low_id(player->get_player_id()), bson_doc().add("nickName", player->get_nickname()));
}

void GameRankSys::onVipChange(play::vip_changed& changed) {
  if (!changed.host_player) return;
  const int32_t id = low_id(changed.host_player->get_player_id());
  // A player can be ranked in several kinds, each with its own copy of the row, so all four are
  // searched.
  for (kind_rank& rank : kinds_) {
    if (auto found = rank.records.find(id); found != rank.records.end()) {
      found->second.VipLevel = static_cast<int16_t>(changed.vip_level);
    }
  }
  // Saved for unranked players too. A document created this way has no count field, so loadRank
  // passes over it.
  saveVipLevel(changed.host_player, static_cast<int16_t>(changed.vip_level));
}

void GameRankSys::onHeadFrameChange(play::head_frame_changed& changed) {
  // The event brings the play-side player, while the save needs his host player. Without one,
  // neither rows nor document change.
  i_game_player* host = play::identity_of(changed.player).get_host_player();
  if (!host) return;
  const int32_t id = low_id(host->get_player_id());
  for (kind_rank& rank : kinds_) {
    if (auto found = rank.records.find(id); found != rank.records.end()) {
      found->second.headid = static_cast<int16_t>(changed.head_id);
      found->second.frameid = static_cast<int16_t>(changed.frame_id);
    }
  }
  saveHeadFrame(host, static_cast<int16_t>(changed.head_id), static_cast<int16_t>(changed.frame_id));
}

void GameRankSys::onPlayerEnterRoom(play::seat_taken& taken) {
  i_game_player* host = taken.host_player;
  if (!host) return;
  const int32_t id = low_id(host->get_player_id());
  const std::string& nickname = host->get_nickname();
  bool changed = false;
  for (kind_rank& rank : kinds_) {
    auto found = rank.records.find(id);
    // A kind that does not list him, or already shows this name, is skipped without marking a
    // change.
    if (found == rank.records.end() || found->second.nickName == nickname) continue;
    found->second.nickName = nickname;
    changed = true;
  }
  // One write at most, however many kinds changed, and none for an unranked player, whose name
  // reaches the document with his next count save.
  if (changed) saveNickName(host);
}

// The event's item id goes on unchecked here, as savePlayerRank itself ignores items outside the
// four torpedoes.
void GameRankSys::onTorpedoCountSaved(play::torpedo_count_saved& saved) {
  savePlayerRank(&saved.player, saved.item_id, saved.count);
}
