// The player's looks (looks_mgr): head and frame, turret and wing, their syncs and the
// entry's repairs.
#include "game_brinemor/player/looks_mgr.h"

#include <optional>
#include <string>
#include <vector>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/room_player.h"
#include "game_brinemor/play/room_rates.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

// Result codes returned by change_head and change_turret; a caller tells a refusal from success by
// the value, since failure is not 0 or negative.
constexpr int kLooksDone = 1;
constexpr int kLooksFailed = 2;
constexpr int kLooksItemMissing = 86;

constexpr int32_t kLookHeadCategory = 5;
constexpr int32_t kLookFrameCategory = 6;
constexpr int32_t kLookTurretCategory = 16;
constexpr int32_t kLookBaseTurret = 1;
constexpr int32_t kLookNoWing = 0;
constexpr int32_t kLookDefaultHead = 1300;
constexpr int32_t kLookDefaultFrame = 1499;
constexpr int32_t kLookReasonStartItem = 160;
// The skill whose bonus is the arena's cannon rate at the top turret level.
constexpr int kLookSkillRate = 4;

// An id without an item row counts as outside the category, so callers need no separate existence
// test.
bool is_item_of_category(int32_t item_id, int32_t category) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row && row->mItemCategory == category;
}

}  // namespace

item_owner& looks_mgr::owner() const { return item_owner_of(player_); }

int looks_mgr::change_head(int32_t head_id, int32_t frame_id) {
  // Category is tested before possession, so a held item of the wrong kind answers 2, not 86. Both
  // ids pass every test before either field is written.
  if (!is_item_of_category(head_id, kLookHeadCategory) || !is_item_of_category(frame_id, kLookFrameCategory)) return kLooksFailed;
  if (owner().get_item_count(head_id) <= 0 || owner().get_item_count(frame_id) <= 0) return kLooksItemMissing;
  bool changed = false;
  if (player_doc::headid(player_).get() != head_id) {
    // The saved field is a short, so an id must fit 16 bits to read back equal in the comparison
    // above.
    player_doc::headid(player_).set(static_cast<short>(head_id));
    changed = true;
  }
  if (player_doc::frameid(player_).get() != frame_id) {
    player_doc::frameid(player_).set(static_cast<short>(frame_id));
    changed = true;
  }
  // One sync carries both fields, and choosing the look already worn sends nothing.
  if (changed) sync_head_frame(false);
  return kLooksDone;
}

int looks_mgr::change_turret(int32_t turret_id, int32_t wing_id) {
  // The shared pointer keeps the manager alive until the method returns.
  const boost::shared_ptr<TurretMgr> turrets = owner().get_turret_mgr();
  // Both lookups come before the first write, so a missing wing also leaves the turret unchanged.
  if (turret_id != 0 && !(turrets && turrets->findTurret(turret_id))) return kLooksItemMissing;
  if (wing_id != kLookNoWing && !(turrets && turrets->findWing(wing_id))) return kLooksItemMissing;
  // With turret 0 the wing is saved but not handed to the manager here; that waits for a later
  // sync_turret_to_mgr.
  player_doc::WingID(player_).set(static_cast<short>(wing_id));
  if (turret_id == 0) return kLooksDone;
  player_doc::TurretID(player_).set(static_cast<short>(turret_id));

  i_player_table* table = owner().get_table();
  const Fish_RoomCFGData* room = table ? table->get_room_cfg() : nullptr;
  if (turrets && room && table->has_scene()) {
    const Fish_TurretLevelCFGData* level = Fish_TurretLevelCFG::instance()->getData(owner().get_turret_level());
    // Without a row for the turret level the limit gets no open rate, and the room's rates alone
    // are passed.
    const std::optional<int32_t> open = level ? std::optional<int32_t>(level->mOpenRate) : std::nullopt;
    // A room without rates reads as {1}, as the room itself does.
    static const std::vector<int32_t> kNoRates{1};
    // The fallback is static, so the reference stays valid and neither list is copied.
    const std::vector<int32_t>& rates = room->mRateList.empty() ? kNoRates : room->mRateList;
    const uint32_t rate = static_cast<uint32_t>(turrets->getTurretRate());
    const uint32_t limited = room_rates::limit(rates, open, rate);
    // The table hears of a rate only when the limit altered it.
    if (limited != rate) table->change_rate(player_, static_cast<int32_t>(limited));
  }
  // This must follow the writes above, because it reads the turret and wing back from the saved
  // fields.
  sync_turret_to_mgr();
  owner().send_change_turret_result();
  if (turrets && room_player_of(player_).is_max_turret_level() &&
      play::rules_of_player(owner()).enter_rate_from() == play::room_rules::enter_rate::turret) {
    // Asked after the sync, when the manager already has the new turret. A bonus of 0 keeps the
    // current rate; any other replaces it, even one just limited.
    const int bonus = turrets->getSkillAddition(kLookSkillRate);
    if (bonus != 0) owner().change_rate(bonus);
  }
  return kLooksDone;
}

void looks_mgr::sync_turret_to_mgr() {
  Tfield<short>& turret = player_doc::TurretID(player_);
  Tfield<short>& wing = player_doc::WingID(player_);
  // The fallback is written to the saved field itself, so an id without a row is lost, not merely
  // masked for this call.
  if (!Fish_TurretSetCFG::instance()->getData(turret.get())) turret.set(kLookBaseTurret);
  if (!Fish_TurretWingCFG::instance()->getData(wing.get())) wing.set(kLookNoWing);
  if (const boost::shared_ptr<TurretMgr> turrets = owner().get_turret_mgr()) {
    // The manager takes a room parameter it does not use.
    turrets->setCurTurret(turret.get(), owner().get_table() ? owner().get_room_id() : 1);
    turrets->setCurWing(wing.get());
  }
  owner().raise_turret_event();
}

void looks_mgr::sync_head_frame(bool silent) {
  i_game_player* host = owner().get_host_player();
  // Without a host the event is skipped too, even when not silent.
  if (!host) return;
  host->sync_head_frame(player_doc::headid(player_).get(), player_doc::frameid(player_).get());
  if (silent || owner().is_robot()) return;
  play::fire(play::head_frame_changed{player_, player_doc::headid(player_).get(), player_doc::frameid(player_).get()});
}

// A turret above 1 that an item names returns early, with no sync. Turret 1 or lower skips the
// search, so even a correct 1 is set again and handed over.
void looks_mgr::check_turret_id() {
  const int turret = player_doc::TurretID(player_).get();
  if (turret > kLookBaseTurret) {
    // The table is keyed by item id, not turret, so finding the item that grants a turret takes a
    // full scan.
    for (const auto& [id, row] : M_ItemCFG::instance()->getMapData()) {
      if (row.mItemCategory == kLookTurretCategory && row.mTurretParam == turret) return;
    }
  }
  player_doc::TurretID(player_).set(kLookBaseTurret);
  sync_turret_to_mgr();
}

void looks_mgr::check_head_frame() {
  // Holds a reference, so the loop's set writes the player's own field even through a const look.
  struct look {
    Tfield<short>& field;
    int32_t item;
  };
  const look looks[] = {{player_doc::headid(player_), kLookDefaultHead},
                        {player_doc::frameid(player_), kLookDefaultFrame}};
  for (const look& l : looks) {
    // The count tested is the default item's, not the worn one's: head 1305 with a valid row still
    // becomes 1300 if the player holds no 1300.
    if (M_ItemCFG::instance()->getData(l.field.get()) && owner().get_item_count(l.item) > 0) continue;
    (void)owner().add_item(l.item, 1, kLookReasonStartItem, std::string());
    l.field.set(static_cast<short>(l.item));
  }
}

}  // namespace fish_space
