// The red envelopes' state per room and the manager's walks over it: the map's gear and
// progress, the seated room's gear check, the envelope draw, the flushes and the statistics
// write.
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"

#include <cstddef>
#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/systems/red_envelope/red_envelope_records.h"
#include "game_brinemor/tables/fish_redpackagelotterycfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"

namespace {
// Gears count from 1 because gear g uses target g - 1 of the room's list; that leaves 0 free to
// mean finished.
constexpr int32_t kFirstGear = 1;
constexpr int32_t kFinishedGear = 0;
constexpr int kOpened = 1;
constexpr int kRefused = 2;

// The sum is taken unsigned because signed overflow is undefined; 2147483647 + 1 comes out as
// -2147483648.
int32_t wrapping_sum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The room's gear targets; null for a room no longer in Fish_RoomCFG.
const std::vector<int32_t>* gear_targets(uint8_t room) {
  const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room);
  return row ? &row->mRedQuantity : nullptr;
}

// The target of `gear` in the room's list; false for gear 0, a gear beyond the list or a
// room without a row (all counted as finished).
bool gear_target(uint8_t room, int32_t gear, int64_t& target) {
  const std::vector<int32_t>* targets = gear_targets(room);
  // Gear 0 must be refused before the lookup, since gear - 1 would turn into a huge index.
  if (!targets || gear <= 0 || static_cast<std::size_t>(gear) > targets->size()) return false;
  target = (*targets)[static_cast<std::size_t>(gear - 1)];
  return true;
}
}  // namespace

// An existing element is returned as it is; gear and acc are used just for a new one. Callers that
// change an element therefore peek first.
RedEnvelopeItem* RedEnvelopeMap::element(uint8_t room, int32_t gear, int32_t acc) {
  if (RedEnvelopeItem* item = peek(room)) return item;
  boost::shared_ptr<RedEnvelopeItem> item = boost::static_pointer_cast<RedEnvelopeItem>(create_game_object(room));
  if (!item) return nullptr;
  item->set_int(RedEnvelopeItem::geer, gear);
  item->set_int(RedEnvelopeItem::acc, acc);
  return add_obj(item) ? item.get() : nullptr;
}

int32_t RedEnvelopeMap::getGear(uint8_t room) {
  // The gear is shown as 0..255 whatever the signed byte holds.
  if (const RedEnvelopeItem* item = peek(room)) return static_cast<uint8_t>(item->get_int(RedEnvelopeItem::geer));
  (void)element(room, kFirstGear, 0);
  // The answer is the first gear even if the element could not be made.
  return kFirstGear;
}

// Unlike getGear, this creates nothing, so it can stay const.
int32_t RedEnvelopeMap::getAcc(uint8_t room) const {
  const RedEnvelopeItem* item = peek(room);
  return item ? static_cast<int32_t>(item->get_int(RedEnvelopeItem::acc)) : 0;
}

void RedEnvelopeMap::addAcc(uint8_t room, int32_t amount) {
  if (RedEnvelopeItem* item = peek(room)) {
    item->set_int(RedEnvelopeItem::acc, wrapping_sum(static_cast<int32_t>(item->get_int(RedEnvelopeItem::acc)), amount));
    return;
  }
  (void)element(room, kFirstGear, amount);
}

void RedEnvelopeMap::nextGear(uint8_t room) {
  if (RedEnvelopeItem* item = peek(room)) {
    // The progress starts again at 0, so gold beyond the old target is not carried over. A room
    // without an element counts as being at gear 1 and lands on 2.
    item->set_int(RedEnvelopeItem::geer, item->get_int(RedEnvelopeItem::geer) + 1);
    item->set_int(RedEnvelopeItem::acc, 0);
    return;
  }
  (void)element(room, kFirstGear + 1, 0);
}

void RedEnvelopeMap::setGear(uint8_t room, int32_t gear) {
  if (RedEnvelopeItem* item = peek(room)) {
    item->set_int(RedEnvelopeItem::geer, gear);
    item->set_int(RedEnvelopeItem::acc, 0);
    return;
  }
  (void)element(room, gear, 0);
}

void RedEnvelopeMgr::takeEnvelopeRooms() {
  envelopeRooms.clear();
  for (const auto& [id, row] : Fish_RoomCFG::instance()->getMapData())
    if (row.mRedPackage != 0) envelopeRooms.insert(static_cast<uint8_t>(id));
}

RedEnvelopeMap* RedEnvelopeMgr::envelopeMap() {
  // Before init has declared the fields there is no map to return, so callers must handle null.
  if (field_count() <= redpacketCheck) return nullptr;
  return static_cast<RedEnvelopeMap*>(fish_space::field_container(field(redpacketCheck)));
}

const Fish_RoomCFGData* RedEnvelopeMgr::seatedRow() const {
  const fish_space::item_owner* player = sys_owner(*this);
  const fish_space::i_player_table* table = player ? player->get_table() : nullptr;
  return table ? table->get_room_cfg() : nullptr;
}

bool RedEnvelopeMgr::seatedRoom(uint8_t& room) const {
  const Fish_RoomCFGData* row = seatedRow();
  if (!row) return false;
  room = static_cast<uint8_t>(row->mRoomID);
  return true;
}

// Answers from the stored progress plus the pending gold, without flushing. With targets 100 and
// 300, gear 2, acc 250 and 50 pending, 300 <= 300 holds and the gear is reached.
bool RedEnvelopeMgr::isGearReached() {
  // Every gold-charged shot asks: one lookup of the room's element, the row from the table.
  const Fish_RoomCFGData* row = seatedRow();
  if (!row) return false;
  const uint8_t room = static_cast<uint8_t>(row->mRoomID);
  if (envelopeRooms.find(room) == envelopeRooms.end()) return true;
  RedEnvelopeMap* map = envelopeMap();
  if (!map) return true;
  const RedEnvelopeItem* item = map->peek(room);
  // For a room without an element getGear makes one at gear 1 with acc 0, which is why the next
  // line may take 0.
  const int32_t gear = item ? static_cast<uint8_t>(item->get_int(RedEnvelopeItem::geer)) : map->getGear(room);
  // Held in 64 bits so that adding the pending gold cannot overflow.
  const int64_t acc = item ? item->get_int(RedEnvelopeItem::acc) : 0;
  const std::vector<int32_t>& targets = row->mRedQuantity;
  if (gear <= 0 || static_cast<std::size_t>(gear) > targets.size()) return true;
  return targets[static_cast<std::size_t>(gear - 1)] <= acc + pendingAcc;
}

// Pending gold carries no room of its own and goes to the room the player sits in now, so this has
// to run before the seat is given up. When it returns false, the pending gold is kept.
bool RedEnvelopeMgr::flush() {
  uint8_t room = 0;
  RedEnvelopeMap* map = envelopeMap();
  if (!seatedRoom(room) || !map) return false;
  map->addAcc(room, pendingAcc);
  // The change was made inside the map, so the field has to be marked by hand.
  field(redpacketCheck).set_changed(true);
  pendingAcc = 0;
  flushTimer = 0.0;
  // The tick may be resting, and the timer just set to 0 has to run again.
  wake_tick();
  return true;
}

void RedEnvelopeMgr::heartbeat(double elapsed) {
  // Past the flush time with nothing pending, only new gold or a flush changes anything.
  if (flushTimer > kFlushSeconds && pendingAcc == 0) return rest_tick();
  flushTimer += elapsed;
  // The timer is not reset while the player is unseated, so the flush is tried again on each tick.
  // After a rest it is already past the limit, and the first new gold is flushed on the next tick.
  if (flushTimer > kFlushSeconds && pendingAcc != 0 && flush()) writeReceiveLog();
}

void RedEnvelopeMgr::on_new_day() { (void)flush(); }

void RedEnvelopeMgr::onLeaveTable() {
  if (flush()) writeReceiveLog();
}

// Every check that can refuse comes before the payment, so a refusal leaves gear, progress and
// pending gold alone. The reached test repeats the one in isGearReached, but here a room that is
// finished or beyond its list is refused.
int RedEnvelopeMgr::receiveReward(int32_t& rewardIndex) {
  uint8_t room = 0;
  RedEnvelopeMap* map = envelopeMap();
  if (!seatedRoom(room) || !map) return kRefused;
  const int32_t gear = map->getGear(room);
  const std::vector<int32_t>* targets = gear_targets(room);
  int64_t target = 0;
  if (!targets || !gear_target(room, gear, target)) return kRefused;
  if (target > int64_t{map->getAcc(room)} + pendingAcc) return kRefused;

  Fish_RedPackagelotteryCFG* lottery = Fish_RedPackagelotteryCFG::instance();
  std::vector<int> weights;
  weights.reserve(lottery->getSize());
  for (int32_t id = 1; id <= static_cast<int32_t>(lottery->getSize()); ++id) {
    const Fish_RedPackagelotteryCFGData* row = lottery->getData(id);
    // A missing row keeps its place with weight 0, so that index i still stands for Id i + 1;
    // index 2 is row 3.
    weights.push_back(row ? row->mWeight : 0);
  }
  WeightRandom draw;
  const int index = draw.init(weights) ? draw.randIndex() : -1;
  const Fish_RedPackagelotteryCFGData* row = index >= 0 ? lottery->getData(index + 1) : nullptr;
  if (!row) return kRefused;

  (void)sys_owner(*this)->add_item(row->mRedPageItem, row->mRedPageQuantity, kRewardReason, std::string());
  rewardIndex = index + 1;
  // Noted before the gear moves on, because the log counts the gear that was opened.
  receivedGears[room].push_back(static_cast<uint8_t>(gear));
  // Gold above the target is dropped: with target 100, acc 80 and 50 pending, the next gear starts
  // at 0, not at 30.
  pendingAcc = 0;
  // With three targets the gear runs 1, 2, 3 and then 0.
  if (static_cast<std::size_t>(gear) < targets->size())
    map->nextGear(room);
  else
    map->setGear(room, kFinishedGear);
  field(redpacketCheck).set_changed(true);
  return kOpened;
}

void RedEnvelopeMgr::writeReceiveLog() {
  const fish_space::item_owner* player = sys_owner(*this);
  if (receivedGears.empty() || !player) return;
  fish_space::inc_doc opened;
  for (const auto& [room, gears] : receivedGears) {
    // Gears 1 and 2 opened in room 3 become "index_3gear_1" and "index_3gear_2", each raised by 1.
    for (uint8_t gear : gears)
      opened.add("index_" + std::to_string(room) + "gear_" + std::to_string(gear), 1);
  }
  if (fish_space::db_log* log = log_db()) {
    // Going through the date drops the time of day, so players created on the same day share one
    // key.
    const int64_t created_day = dateToTime(timeToDate(static_cast<time_t>(player->get_create_time())));
    fish_space::write_new_player_red_packet(*log, {created_day, player->get_channel()}, opened);
  }
  // Cleared so that the next call does not count the same envelopes again.
  receivedGears.clear();
}

int RedEnvelopeMgr::fillRedEnvelopeInfo(std::vector<envelope_info>& out) {
  RedEnvelopeMap* map = envelopeMap();
  if (!sys_owner(*this) || !map) return 2;
  for (uint8_t room : envelopeRooms) {
    const std::vector<int32_t>* targets = gear_targets(room);
    const std::size_t gears = targets ? targets->size() : 0;
    const int32_t gear = map->getGear(room);
    // The room's list may have become shorter than the stored gear, or its row may be gone; such a
    // room is set to finished before it is reported.
    if (static_cast<std::size_t>(gear) > gears) {
      map->setGear(room, kFinishedGear);
      field(redpacketCheck).set_changed(true);
    }
  }
  // Appends to out without clearing it. The progress given is the stored one, without pendingAcc.
  for (uint8_t room : envelopeRooms) out.push_back({room, map->getGear(room), map->getAcc(room)});
  return 1;
}
