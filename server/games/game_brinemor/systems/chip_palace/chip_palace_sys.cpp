#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"

#include <memory>
#include <string>
#include <utility>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/event_manager.h"
#include "sshare/module/game_interfaces.h"

using fish_space::FishPlayerChipPalaceProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::item_owner;
using fish_space::item_owner_of;
using Chip = fish_space::FishPlayerChipPalaceProxy;

namespace {

constexpr int kStatBuffer = 16;

// The chip palace pays kills in chips: its outlay is the room's chip outlay and it books
// no boss outlay but its boss kills' chips; golden fish pay whole, a paid kill raises no
// reward event, its shots count for no ordinary fired-gold task nor the play statistics,
// warheads miss, and its big kills have their own notice.
class chip_room_rules : public play::room_rules {
 public:
  bool pays_in_chips() const override { return true; }
  bool splits_golden_fish() const override { return false; }
  bool books_boss_kill_gold() const override { return true; }
  bool fires_reward_event() const override { return false; }
  bool counts_gold_fired_task() const override { return false; }
  const char* big_kill_notice_key() const override { return "BCGetChip"; }
  bool refuses_warheads() const override { return true; }
  bool counts_shot_statistics() const override { return false; }
};

int32_t id_of(i_game_player& host) { return static_cast<int32_t>(static_cast<uint32_t>(host.get_player_id())); }

bool chip_room(int32_t room_id) {
  const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room_id);
  return row && row->mRoomType == kChipRoomType;
}

// A new record of the player id from the kind's pool.
ChipPalaceSys::record_ptr make_record(i_game_player* host) {
  return boost::static_pointer_cast<Chip>(
      FishPlayerProxyBase::createProxy(host, FishPlayerProxyBase::kKindChipPalace, std::string()));
}

// Whether a record made before its stored document came has week chips of its own.
bool week_chips_changed(Chip& record) {
  return record.get_int(Chip::weekChip) != 0 || record.field(Chip::weekChip).is_changed();
}

}  // namespace

ChipPalaceSys::ChipPalaceSys() = default;
ChipPalaceSys::~ChipPalaceSys() = default;

void ChipPalaceSys::register_rules() {
  (void)play::register_room_type_rules(kChipRoomType, std::make_shared<chip_room_rules>());
}

void ChipPalaceSys::init() {
  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&ChipPalaceSys::onSeatAsked>(this));
  (void)subscriptions_.add(play::subscribe<&ChipPalaceSys::onTableLeft>(this));
  (void)subscriptions_.add(play::subscribe<&ChipPalaceSys::onPlayerEntered>(this));
  (void)subscriptions_.add(play::subscribe<&ChipPalaceSys::onPlayerLeft>(this));
}

// ---- records ---------------------------------------------------------------------------

ChipPalaceSys::record_ptr ChipPalaceSys::getOrCreatePlayer(i_game_player* player) {
  if (!player) return {};
  askFor(*player);
  return cache_.get(id_of(*player), [player] {
    record_ptr record = make_record(player);
    if (record) ChipPalaceSys::takeFacts(*record, *player);
    return record;
  });
}

void ChipPalaceSys::askFor(i_game_player& host) {
  const item_owner* bound = item_owner_of(&host);
  asked_for_[id_of(host)] = bound ? bound->share_host_player() : boost::shared_ptr<i_game_player>();
}

grade::record_cache<Chip, ChipPalaceSys::record_ptr>::rules ChipPalaceSys::cacheRules() {
  grade::record_cache<Chip, record_ptr>::rules rules;
  rules.create = [] { return make_record(nullptr); };
  rules.read = [this](int32_t id, const record_ptr& into, std::function<void(bool, bool)> answer) {
    if (!into) {
      answer(false, false);
      return;
    }
    into->keyed(id);
    const auto asked = asked_for_.find(id);
    const boost::weak_ptr<i_game_player> asked_for =
        asked == asked_for_.end() ? boost::weak_ptr<i_game_player>() : asked->second;
    auto taken = [into, id, asked_for, answer = std::move(answer)](bool ok) {
      boost::shared_ptr<i_game_player> host = asked_for.lock();
      if (ok && host && id_of(*host) == id && item_owner_of(host.get())) takeFacts(*into, *host);
      // A failed read keeps nothing: a record is made at the seat, which reads again.
      answer(ok, ok);
    };
    fish_space::match_record::read_stored(into, std::move(taken));
  };
  rules.adopt = [](Chip& made, Chip& stored) {
    if (week_chips_changed(made) || !made.from_bson(stored.peek_bson(true))) return;
    // The host's facts the read took over the stored ones stay marked to be stored.
    for (std::size_t fact : {Chip::nickName, Chip::iconCustom, Chip::gender, Chip::isRobot}) {
      if (stored.field(fact).is_changed()) made.field(fact).set_changed(true);
    }
  };
  rules.store = [](Chip& record) { (void)record.store(); };
  return rules;
}

void ChipPalaceSys::takeFacts(Chip& record, i_game_player& host) {
  if (record.get_text(Chip::nickName) != host.get_nickname()) record.set_text(Chip::nickName, host.get_nickname());
  if (const item_owner* player = item_owner_of(&host)) {
    const short head = player->headid().get();
    if (record.get_int(Chip::iconCustom) != head) record.set_int(Chip::iconCustom, head);
    const int gender = player->get_sex();
    if (record.get_int(Chip::gender) != gender) record.set_int(Chip::gender, gender);
  }
  const bool robot = host.is_robot();
  if ((record.get_int(Chip::isRobot) != 0) != robot) record.set_int(Chip::isRobot, robot ? 1 : 0);
}

// ---- events ----------------------------------------------------------------------------

void ChipPalaceSys::onPlayerEntered(play::player_entered& entered) {
  i_game_player* host = item_owner_of(entered.player).get_host_player();
  if (!host || host->is_robot()) return;
  const int32_t id = id_of(*host);
  if (findPlayer(id) || isReading(id)) return;
  askFor(*host);
  cache_.preload(id);
}

void ChipPalaceSys::onSeatAsked(play::seat_asked& asked) {
  if (asked.flag != 0 || !chip_room(asked.room_id) || !asked.host_player) return;
  const int32_t id = id_of(*asked.host_player);
  record_ptr record = findPlayer(id);
  if (!record) record = getOrCreatePlayer(asked.host_player);
  if (!record) {
    asked.result = kSeatRefused;
    return;
  }
  asked.result = kSeatAdmitted;
  item_owner* player = item_owner_of(asked.host_player);
  if (player) player->set_mode_proxy(record);

  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatKind);
  buffer.writeInt(0);
  buffer.writeInt(id);
  buffer.writeInt(player ? player->get_turret_level() : 0);
  play::fire(play::statistics{buffer, this, nullptr, nullptr});
}

// The record goes with its player, stored first when it changed.
void ChipPalaceSys::onPlayerLeft(play::player_left& left) {
  const auto id = static_cast<int32_t>(left.player_id);
  cache_.leave(id);
  asked_for_.erase(id);
}

// The room's row is looked up and nothing follows: the record stays the player's.
void ChipPalaceSys::onTableLeft(play::table_left& left) {
  if (left.change_table) return;
  (void)chip_room(left.room_id);
}
