/*
 * Runs the treasure hunt: a player pays to enter a room by item or diamond, draws one weighted
 * reward there, and must pay again for the next draw. Records are loaded when a player enters the
 * game, held in players_ and dropped when the player leaves. The room state in the record links
 * the steps: enterRoom stores the way paid, startHuntTreasure demands that same way and resets it
 * to 0. Changes only mark the player in toSave_, which heartbeat and exit write out. Draw tables
 * are built from configuration at init and again at each reload.
 */
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <optional>
#include <string>
#include <vector>

#include "game_brinemor/play/world_notice.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntentercfg.h"
#include "game_brinemor/tables/fish_southseatreasurehuntrewardcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"

namespace fish_treasure_hunt {

namespace {

constexpr int32_t kStatKind = 48;
constexpr int32_t kStatEntryCost = 16;
constexpr int32_t kStatDraw = 11;
constexpr int kStatBuffer = 32;
constexpr int32_t kDiamondKind = 2;
constexpr int32_t kFirstEntryItem = 24;
constexpr int32_t kLastEntryItem = 27;
constexpr int32_t kTaskHunt = 62;
constexpr int32_t kNoticedFirst = 113;
constexpr int32_t kNoticedLast = 117;
constexpr int32_t kNoticedCount = 4;
constexpr int32_t kBulletHeadOffset = 188;
constexpr const char* kNoticeKey = "FishMsgSouthSeaHunt";

// A missing row counts as 0, which as a limit lets every level from 0 upward pass.
int32_t base_value(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key);
  return row ? row->mValue : 0;
}

int32_t id_of(const fish_space::item_owner& player) { return static_cast<int32_t>(player.get_player_id()); }

bool hunt_room(int32_t room_id) { return room_id >= 1 && room_id <= SouthSeaTreasureHuntSys::kRooms; }
bool entry_way(int32_t way) {
  return way == SouthSeaTreasureHuntSys::kWayItem || way == SouthSeaTreasureHuntSys::kWayDiamond;
}

}  // namespace

// Reads a flat list whose second number selects the form: not negative is a fixed count, negative
// announces a range in the next two. {5, 10, 7, -1, 1, 3} gives item 5 with 10 to 10, then item 7
// with 1 to 3. A list that ends inside an entry, such as {5} or {7, -1, 1}, gives nullopt, while
// an empty list gives no entries and is still valid.
std::optional<std::vector<reward_entry>> reward_entries(const std::vector<int>& list) {
  std::vector<reward_entry> entries;
  std::size_t i = 0;
  while (i < list.size()) {
    if (i + 1 >= list.size()) return std::nullopt;
    if (list[i + 1] < 0) {
      if (i + 3 >= list.size()) return std::nullopt;
      entries.push_back({list[i], list[i + 2], list[i + 3]});
      i += 4;
    } else {
      entries.push_back({list[i], list[i + 1], list[i + 1]});
      i += 2;
    }
  }
  return entries;
}

SouthSeaTreasureHuntSys::SouthSeaTreasureHuntSys() = default;
SouthSeaTreasureHuntSys::~SouthSeaTreasureHuntSys() = default;

void SouthSeaTreasureHuntSys::init() {
  initCFG();
  // Old subscriptions are dropped first, so that a second init does not leave the handlers
  // subscribed twice.
  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&SouthSeaTreasureHuntSys::onPlayerEntered>(this));
  (void)subscriptions_.add(play::subscribe<&SouthSeaTreasureHuntSys::onPlayerLeft>(this));
  (void)subscriptions_.add(play::subscribe<&SouthSeaTreasureHuntSys::onConfigReloaded>(this));
  notices_ = boost::make_shared<SouthSeaTHNoticeMgr>();
  saveTimer_ = 0.0;
  levelLimit_ = base_value("EnterSouthTreasureHuntLevelLimit");
  vipLimit_ = base_value("EnterSouthTreasureHuntLevelLimitvip");
}

// Sorts the reward rows into one weight list per draw table, then builds the tables. A row that
// cannot be read or has a room out of range is logged and skipped, and the rest still count.
void SouthSeaTreasureHuntSys::initCFG() {
  std::array<std::vector<int>, kFirstDrawTable> weights;
  std::array<std::vector<int>, kFirstDrawTable> ids;
  for (const auto& [id, row] : Fish_SouthSeaTreasureHuntRewardCFG::instance()->getMapData()) {
    if (!reward_entries(row.mRewardList) || row.mRoomId < 1 || row.mRoomId > kFirstDrawTable) {
      get_logger()->errorFmt("SouthSeaTreasureHuntSys._initCFG, id = %d 配置错误", id);
      continue;
    }
    // Weight and id are pushed together because the two lists are parallel: the position drawn by
    // weight has to name the same row's id.
    const auto add = [&, id = id, weight = row.mWeight](int32_t table) {
      weights[static_cast<std::size_t>(table - 1)].push_back(weight);
      ids[static_cast<std::size_t>(table - 1)].push_back(id);
    };
    add(row.mRoomId);
    // A row flagged mFirst takes part in its own room's table and in the first-draw table. One
    // already belonging to the first-draw table is not added again, which would double its chance.
    if (row.mFirst == 1 && row.mRoomId != kFirstDrawTable) add(kFirstDrawTable);
  }
  for (std::size_t k = 0; k < tables_.size(); ++k) (void)tables_[k].init(weights[k], &ids[k]);
}

void SouthSeaTreasureHuntSys::heartbeat(double elapsed) {
  saveTimer_ += elapsed;
  // The period has to be exceeded, not just reached, and the surplus is discarded when the timer
  // restarts.
  if (saveTimer_ <= kSavePeriod) return;
  saveTimer_ = 0.0;
  savePass();
}

void SouthSeaTreasureHuntSys::exit() { savePass(); }

void SouthSeaTreasureHuntSys::savePass() {
  // The set is taken over before any write starts, so an id marked again during the pass lands in
  // the fresh set for the next pass and does not disturb this loop.
  const std::set<int32_t> ids = std::move(toSave_);
  toSave_.clear();
  for (int32_t id : ids) {
    auto found = players_.find(id);
    // Players who have left are skipped here; onPlayerLeft already saved their record.
    if (found != players_.end() && found->second->is_loaded()) save(found->second);
  }
}

void SouthSeaTreasureHuntSys::save(const record_ptr& record) {
  // A refused write is marked again: the next pass writes it while the record is held.
  (void)record->save([this, id = record->playerId] {
    if (players_.count(id) != 0) markChanged(id);
  });
}

// Gives the record only once it is loaded, so callers treat null as "not ready" and never work on
// defaults that a pending read would replace.
SouthSeaTreasureHuntSys::record_ptr SouthSeaTreasureHuntSys::getPlayer(int32_t player_id) const {
  auto found = players_.find(player_id);
  if (found == players_.end() || !found->second->is_loaded()) return {};
  return found->second;
}

// Returns the held record, creating it and starting its read when needed. The result may still be
// loading, so callers must test is_loaded before using its fields.
SouthSeaTreasureHuntSys::record_ptr SouthSeaTreasureHuntSys::loadPlayer(i_game_player* host) {
  if (!host) return {};
  const auto id = static_cast<int32_t>(host->get_player_id());
  record_ptr& held = players_[id];
  if (!held) held = TreasureHuntPlayer::create();
  // A record whose read failed asks again.
  if (!held->is_loaded() && !held->is_loading()) held->load(id);
  return held;
}

// Checks turret level, then VIP level, then hands out the gift once: enterCount goes from 0 to 1
// with it and blocks any later gift.
int32_t SouthSeaTreasureHuntSys::firstEnter(fish_space::item_owner* player, int32_t* gift) {
  if (!player) return kRefused;
  if (player->get_turret_level() < levelLimit_) return kTurretLevelUnder;
  if (player->get_vip_level() < vipLimit_) return kVipUnder;
  const record_ptr record = loadPlayer(player->get_host_player());
  // Passing the gates is enough for success while the record is still being read. No gift is given
  // and enterCount stays as it is, so the gift remains due at a later call.
  if (!record || !record->is_loaded()) return kSuccess;
  int32_t given = 0;
  if (record->enterCount->get() == 0) {
    (void)player->add_item(kGiftItem, 1, kGiftReason, "firstEnter");
    given = 1;
    record->enterCount->set(record->enterCount->get() + 1);
    markChanged(record->playerId);
  }
  if (gift) *gift = given;
  return kSuccess;
}

// Repeats the gates through firstEnter, which also means a gift still due is handed out here. With
// charge false the price is checked but not taken.
int32_t SouthSeaTreasureHuntSys::canEnter(fish_space::item_owner* player, int32_t room_id, int32_t way, bool charge) {
  int32_t gift = 0;
  if (const int32_t gate = firstEnter(player, &gift); gate != kSuccess) return gate;
  const Fish_SouthSeaTreasureHuntEnterCFGData* room = Fish_SouthSeaTreasureHuntEnterCFG::instance()->getData(room_id);
  if (!room) return kRefused;
  // Needed although firstEnter succeeded, since that also succeeds with a record that is not
  // loaded.
  const record_ptr record = getPlayer(id_of(*player));
  if (!record) return kRefused;
  if (way == kWayItem) {
    // A price list that is too short reads as 0. Item 0 lies outside 24 to 27, so an empty mEnter1
    // is refused below as an unknown item type.
    const int32_t item_id = room->mEnter1.size() > 0 ? room->mEnter1[0] : 0;
    const int32_t count = room->mEnter1.size() > 1 ? room->mEnter1[1] : 0;
    if (item_id < kFirstEntryItem || item_id > kLastEntryItem) {
      get_logger()->error("SouthSeaTreasureHuntSys::canEnter 1， 未知道具类型");
      return kRefused;
    }
    if (player->get_item_count(item_id) < count) return kRefused;
    if (charge) {
      (void)player->use_item(item_id, count, kHuntReason);
      statEnterCost(*record, room_id, item_id, count);
    }
    return kSuccess;
  }
  if (way == kWayDiamond) {
    const int32_t kind = room->mEnter2.size() > 0 ? room->mEnter2[0] : 0;
    const int32_t amount = room->mEnter2.size() > 1 ? room->mEnter2[1] : 0;
    if (kind != kDiamondKind || player->get_diamond() < amount) return kRefused;
    if (charge) {
      (void)player->change_diamond(-static_cast<int64_t>(amount), kHuntReason, true);
      statEnterCost(*record, room_id, kDiamondKind, amount);
    }
    return kSuccess;
  }
  get_logger()->error("SouthSeaTreasureHuntSys::canEnter 2， 未知入场方式");
  return kRefused;
}

// Charges only when the room's state is 0. A player who paid by item and enters again by item gets
// kSuccess for free; asking by diamond instead gives kOtherWay, and nothing is taken.
int32_t SouthSeaTreasureHuntSys::enterRoom(fish_space::item_owner* player, int32_t room_id, int32_t way) {
  if (!player || !hunt_room(room_id) || !entry_way(way)) return kRefused;
  const record_ptr record = getPlayer(id_of(*player));
  if (!record) return kRefused;
  if (const int32_t state = record->getRoomState(room_id); state != 0) return state == way ? kSuccess : kOtherWay;
  const int32_t result = canEnter(player, room_id, way, true);
  if (result == kSuccess) {
    // The way is stored only after the charge went through, and it is what later entitles the
    // player to one draw.
    record->setRoomState(room_id, way);
    markChanged(record->playerId);
  }
  return result;
}

// Every refusal comes before the first prize is paid and leaves the record unchanged, so a paid
// entry is still there for another try. After that point the draw runs through to success.
int32_t SouthSeaTreasureHuntSys::startHuntTreasure(fish_space::item_owner* player, int32_t room_id, int32_t way,
                                                   int32_t* reward_id, play::stat_items* prizes) {
  if (!player || !hunt_room(room_id) || !entry_way(way)) return kRefused;
  const record_ptr record = getPlayer(id_of(*player));
  if (!record) return kRefused;
  // Both accepted ways differ from 0, the state of a room not entered, so this also refuses a draw
  // without a paid entry.
  if (record->getRoomState(room_id) != way) {
    get_logger()->error("SouthSeaTreasureHuntSys.startHuntTreasure not in room");
    return kRefused;
  }
  const bool first_draw = record->treasureCount->get() == 0;
  // The special table serves only a player's very first draw, and only in room 1. A first draw in
  // room 3 uses index 2, room 3's own table, and still uses up the first-draw chance.
  const WeightRandom& table = tables_[static_cast<std::size_t>((first_draw && room_id == 1 ? kFirstDrawTable : room_id) - 1)];
  int drawn = 0;
  if (!table.randValue(&drawn)) return kRefused;
  if (reward_id) *reward_id = drawn;
  const Fish_SouthSeaTreasureHuntRewardCFGData* row = Fish_SouthSeaTreasureHuntRewardCFG::instance()->getData(drawn);
  // A row changed since the tables were built so that its list no longer reads is as gone.
  const auto entries = row ? reward_entries(row->mRewardList) : std::nullopt;
  if (!entries) return kRefused;

  const std::string text = (boost::format("rewardId:%1%") % drawn).str();
  auto* random = enable_random<mt19937>::get_instance();
  play::stat_items paid;
  for (const reward_entry& entry : *entries) {
    // Equal bounds mean a fixed count and need no random number.
    const int32_t count = entry.low == entry.high ? entry.low : random->rand(entry.low, entry.high);
    (void)player->add_item(entry.item_id, count, kHuntReason, text);
    // The world notice goes out only for certain items and counts, whereas the room's list below
    // takes every prize.
    noticeReward(*player, entry.item_id, count);
    notices_->addNotice(room_id, entry.item_id, count, record->playerId, player->get_nickname());
    paid.push_back({entry.item_id, count});
  }

  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatKind);
  buffer.writeInt(kStatDraw);
  buffer.writeInt(record->playerId);
  // Room 0 stands for the player's first draw in whichever room it happens; first_draw was taken
  // before treasureCount is raised below.
  buffer.writeInt(first_draw ? 0 : room_id);
  play::fire(play::statistics{buffer, this, &paid, nullptr});

  record->treasureCount->set(record->treasureCount->get() + 1);
  // Uses up the entry: the next draw in this room is refused until enterRoom has charged again.
  record->setRoomState(room_id, 0);
  markChanged(record->playerId);
  player->add_task_progress(kTaskHunt, 1, 0, 0);
  if (prizes) prizes->insert(prizes->end(), paid.begin(), paid.end());
  return kSuccess;
}

void SouthSeaTreasureHuntSys::statEnterCost(const TreasureHuntPlayer& record, int32_t room_id, int32_t item_id,
                                            int32_t count) {
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatKind);
  buffer.writeInt(kStatEntryCost);
  buffer.writeInt(record.playerId);
  // Uses the same rule as the draw's statistics: room 0 until the player has drawn once. Entry
  // cost and first draw thus carry the same room number.
  buffer.writeInt(record.treasureCount->get() == 0 ? 0 : room_id);
  buffer.writeInt(item_id);
  buffer.writeInt(count);
  play::fire(play::statistics{buffer, this, nullptr, nullptr});
}

// Announces items 113 to 117 when at least 4 were won. The name comes from the bullet head row at
// item id plus 188, so item 113 looks up row 301; without that row nothing is sent.
void SouthSeaTreasureHuntSys::noticeReward(fish_space::item_owner& player, int32_t item_id, int32_t count) {
  if (item_id < kNoticedFirst || item_id > kNoticedLast || count < kNoticedCount) return;
  const Fish_BulletHeadCFGData* head = Fish_BulletHeadCFG::instance()->getData(item_id + kBulletHeadOffset);
  if (!head) return;
  fish_space::send_world_notice(player, kNoticeKey, {head->mName, int64_t{count}});
}

// Starts the read early, so that the record is usually there by the time the player opens the
// hunt.
void SouthSeaTreasureHuntSys::onPlayerEntered(play::player_entered& entered) {
  (void)loadPlayer(play::identity_of(entered.player).get_host_player());
}

void SouthSeaTreasureHuntSys::onPlayerLeft(play::player_left& left) {
  auto found = players_.find(left.player_id);
  if (found == players_.end()) return;
  // This copy keeps the record alive after the erase, so it can still be saved.
  const record_ptr record = found->second;
  players_.erase(found);
  // A record whose read never finished holds only defaults and is not written.
  if (record->is_loaded()) (void)record->save();
}

// Rebuilds only the draw tables; the level limits keep the values init read.
void SouthSeaTreasureHuntSys::onConfigReloaded(play::config_reloaded&) { initCFG(); }

}  // namespace fish_treasure_hunt
