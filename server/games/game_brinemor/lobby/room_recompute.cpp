// The room's periodic recompute: pool control, live tuning, point corrections and the
// "ClearData" clearing (logic_room.h).
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/room_pool_ctrl.h"

#include <map>
#include <optional>

#include "game_brinemor/play/room_rules.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

namespace {

// One pointer for the whole process, read by each room's recompute. It is not owned: plug swaps
// the pointer and deletes nothing.
const room_pool_ctrl* g_pool_ctrl = nullptr;

// The kinds select what reset_fix_rates clears and the modes go to set_fix_rates. recompute must
// keep them paired: kind 2 with mode 2 for the play pool, kind 1 with mode 1 for the big pool.
constexpr int32_t kModeFixKind = 2;
constexpr int32_t kBigPoolFixKind = 1;
constexpr int32_t kPlayPoolMode = 2;
constexpr int32_t kBigPoolMode = 1;
constexpr const char* kCheatCheck = "CheatCheck";
constexpr const char* kLegendaryFishRate = "LegendaryFishRate";

// The tuning values an operator may edit in the room's document, in reading order, each
// with the element type it is stored as.
struct tuning_def {
  room_field field;
  bson_type_t stored;
};
// This one table drives both the database projection and apply_tuning, so a field added here is
// fetched and applied with no other change, and a field left out is neither.
constexpr tuning_def kTuning[] = {
    {room_field::IncomeThreshold, BSON_TYPE_INT64},
    {room_field::TrickDeviationFix, BSON_TYPE_DOUBLE},
    {room_field::NormalFishRoomPoolPumpParam, BSON_TYPE_DOUBLE},
    {room_field::CheckRate, BSON_TYPE_DOUBLE},
    {room_field::ClearData, BSON_TYPE_BOOL},
    {room_field::LotterCtrRate, BSON_TYPE_INT32},
    {room_field::LotterPoolExpect, BSON_TYPE_INT32},
    {room_field::JsckpotGrandPump, BSON_TYPE_DOUBLE},
    {room_field::ColorFishCtrCount1, BSON_TYPE_INT32},
    {room_field::ColorFishCtrCount2, BSON_TYPE_INT32},
    {room_field::ColorFishCtrRate1, BSON_TYPE_INT32},
    {room_field::ColorFishCtrRate2, BSON_TYPE_INT32},
    {room_field::MythicalFishRate, BSON_TYPE_INT32},
    {room_field::MythicalScoreTurnRate, BSON_TYPE_INT32},
    {room_field::JsckpotSmallPump, BSON_TYPE_DOUBLE},
    {room_field::BigPoolExpectEarnRate, BSON_TYPE_INT32},
    {room_field::BigPoolPumpRate, BSON_TYPE_INT32},
    {room_field::LegendaryFishRate, BSON_TYPE_DOUBLE},
};

// The projection of the tuning read: the names above and "CheatCheck".
const bson_doc& tuning_projection() {
  // Built on the first call and shared by later ones, since the table it comes from is constant.
  static const bson_doc projection = [] {
    bson_doc d;
    for (const tuning_def& t : kTuning) d.add(logic_room::field_name(t.field), 1);
    d.add(kCheatCheck, 1);
    return d;
  }();
  return projection;
}

// A stored number (or bool) as a double, whatever its numeric type; nothing otherwise.
std::optional<double> number_value(const bson_elem& e) {
  switch (e.type()) {
    case BSON_TYPE_INT32: return e.int32();
    // A double holds integers exactly only up to 2^53, so a larger int64 is rounded here;
    // set_unmarked takes int64 to int64 past this function for that reason.
    case BSON_TYPE_INT64: return static_cast<double>(e.int64());
    case BSON_TYPE_DOUBLE: return e.dbl();
    case BSON_TYPE_BOOL: return e.boolean() ? 1.0 : 0.0;
    default: return std::nullopt;
  }
}

// Sets the room field from the element, unmarked: its own type read exactly, another
// numeric type converted. False for a value that is not a number.
bool set_unmarked(const logic_room& room, room_field field, const bson_elem& e) {
  const int type = logic_room::field_type(field);
  // Keeps big totals exact: 9007199254740993 would come back from a double as 9007199254740992.
  if (type == e_field_int64 && e.type() == BSON_TYPE_INT64) {
    room.fs<long long>(field).set(e.int64(), false);
    return true;
  }
  const std::optional<double> v = number_value(e);
  if (!v) return false;
  switch (type) {
    // The integer casts drop the fraction toward zero, so a stored 2.9 sets an integer field to 2.
    // The bool case differs: anything but 0.0 counts as true.
    case e_field_int8: room.fs<signed char>(field).set(static_cast<signed char>(*v), false); break;
    case e_field_int16: room.fs<short>(field).set(static_cast<short>(*v), false); break;
    case e_field_int32: room.fs<int>(field).set(static_cast<int>(*v), false); break;
    case e_field_int64: room.fs<long long>(field).set(static_cast<long long>(*v), false); break;
    case e_field_bool: room.fs<bool>(field).set(*v != 0.0, false); break;
    case e_field_double: room.fs<double>(field).set(*v, false); break;
    default: return false;
  }
  return true;
}

struct cheat_check {
  int32_t check_type;
  int32_t check_value;
};

}  // namespace

const room_pool_ctrl* room_pool_ctrl::plugged() { return g_pool_ctrl; }

void room_pool_ctrl::plug(const room_pool_ctrl* ctrl) { g_pool_ctrl = ctrl; }

// Asks the plugged control for both pools, hands the non-zero coefficients to the tables, then
// starts the tuning read. The pool part takes effect at once; the tuning arrives in the callback,
// after this method has returned.
void logic_room::recompute() {
  const room_pool_ctrl* pools = room_pool_ctrl::plugged();
  int32_t coefficient = 0;
  if (pools) (void)pools->play_pool(*this, coefficient);
  // Zero means the control had nothing to say, and the tables then keep the rates they have.
  // Otherwise the old rates of this kind are reset before the new one is set on each table.
  if (coefficient != 0) {
    (void)reset_fix_rates(kModeFixKind);
    (void)set_fix_rates(static_cast<float>(coefficient), 0, kPlayPoolMode, 0);
  }
  // Back to zero before the second question: big_pool may leave its output untouched, and the play
  // pool's coefficient would then be applied as the big pool's.
  coefficient = 0;
  int32_t bullets = 0;
  if (pools) (void)pools->big_pool(*this, coefficient, bullets);
  if (coefficient != 0) {
    (void)reset_fix_rates(kBigPoolFixKind);
    (void)set_fix_rates(static_cast<float>(coefficient), 0, kBigPoolMode, bullets);
  }

  // The tuning is read through the game database's worker and applied at a later tick.
  auto answer = [this, alive = std::weak_ptr<char>(answers_alive_)](bool ok, const bson_doc& doc) {
    // The callback holds the room as a bare pointer, so the weak pointer must be tested before any
    // member is used; it expires once answers_alive_ is released. A failed read or an empty
    // document changes nothing.
    if (!ok || doc.empty() || alive.expired()) return;
    apply_tuning(doc);
    apply_cheat_checks(doc);
  };
  // The query and projection limit the answer to this room's tuning names and "CheatCheck", so
  // other fields of the room's document never reach the two apply methods.
  read_later(*db_game::get_instance(), tbl_brinemor_room, bson_doc().add("room_id", get_room_id()),
             tuning_projection(), std::move(answer));
}

// Copies the fields present in the document into the room, then tells the tables if the legendary
// rate moved. One bad value is logged and skipped without stopping the rest.
void logic_room::apply_tuning(const bson_doc& doc) {
  // Taken before the loop, which may overwrite the field; the comparison below needs the old
  // value.
  const double legendary_before = fs<double>(room_field::LegendaryFishRate).get();
  for (const tuning_def& t : kTuning) {
    const char* name = field_name(t.field);
    std::optional<bson_elem> e = doc.get(name);
    // A name missing from the document leaves the room's current value in place; it does not reset
    // it to a default.
    if (!e) continue;
    if (!set_unmarked(*this, t.field, *e)) {
      get_logger()->errorFmt("room %d: tuning value \"%s\" is not a number (BSON type %d); the room keeps its own",
                             get_room_id(), name, static_cast<int>(e->type()));
    }
  }
  // The read repeats with each recompute, so presence alone is not enough: only a real change of
  // value makes the tables send their boss info again.
  if (doc.has_field(kLegendaryFishRate) && fs<double>(room_field::LegendaryFishRate).get() != legendary_before) {
    for (auto& [id, table] : tables_) {
      if (table) table->bc_boss_info();
    }
  }
}

// Applies the operator's point corrections once: the entries are collected, applied, and then the
// whole field is removed from the room's document, so the next recompute does not apply them a
// second time.
void logic_room::apply_cheat_checks(const bson_doc& doc) {
  std::optional<bson_elem> e = doc.get(kCheatCheck);
  if (!e) return;
  if (e->type() != BSON_TYPE_ARRAY) {
    get_logger()->errorFmt("room %d: \"CheatCheck\" is not an array (BSON type %d); skipped", get_room_id(),
                           static_cast<int>(e->type()));
    return;
  }
  const bson_doc entries = e->sub_doc();
  // Keyed by "check_id", so a repeated player keeps the last entry only: values 50 and then 80 for
  // the same id result in one correction of 80. The corrections then run in ascending player id,
  // not in array order.
  std::map<int32_t, cheat_check> checks;
  for (const bson_elem& entry : entries.elements()) {
    if (entry.type() != BSON_TYPE_DOCUMENT) continue;
    const bson_doc check = entry.sub_doc();
    std::optional<bson_elem> id = check.get("check_id");
    std::optional<bson_elem> type = check.get("check_type");
    std::optional<bson_elem> value = check.get("check_value");
    // All three values must be present and numeric; an entry is taken whole or not at all.
    if (!id || !type || !value || !id->is_number() || !type->is_number() || !value->is_number()) {
      get_logger()->errorFmt("room %d: CheatCheck entry %s is incomplete; skipped", get_room_id(),
                             check.to_json().c_str());
      continue;
    }
    checks[id->number_as_int32()] = cheat_check{type->number_as_int32(), value->number_as_int32()};
  }
  // With no usable entry nothing is applied and the field stays in the document, so the next
  // recompute reads it again.
  if (checks.empty()) return;
  // Prefers the room's loaded configuration row and falls back to a look-up by room id while there
  // is none.
  const play::room_rules_set rules = cfg_ ? play::rules_of_room(*cfg_) : play::rules_of_room(get_room_id());
  for (const auto& [player_id, check] : checks)
    rules.apply_point_correction(get_room_id(), player_id, check.check_type, check.check_value);
  // "$unset" removes the field by name and ignores the 1. The whole array goes, including entries
  // skipped above, and only after the corrections have been handed over.
  const bson_doc unset = bson_doc().add("$unset", bson_doc().add(kCheatCheck, 1));
  (void)db_game::get_instance()->update(tbl_brinemor_room, bson_doc().add("room_id", get_room_id()), unset, true,
                                        false);
}

// Passes the kind to each table the room holds, stepping over null entries. The result is 0 even
// when there are no tables.
int32_t logic_room::reset_fix_rates(int32_t kind) {
  for (auto& [id, table] : tables_) {
    if (table) table->reset_fix_rates(kind);
  }
  return 0;
}

// The fraction of the percent is dropped, so 12.7 reaches the tables as 12. Each table receives
// the full bullet_count; it is not divided among them.
int32_t logic_room::set_fix_rates(float percent, int32_t state, int32_t mode, int32_t bullet_count) {
  for (auto& [id, table] : tables_) {
    if (table) table->set_fix_rates(static_cast<int32_t>(percent), state, mode, bullet_count);
  }
  return 0;
}

// Resets the room's running totals and the two daily new-player counters, lowers the flag and then
// stores the object, so that what is stored already holds the zeros.
void logic_room::clear_data() {
  static constexpr room_field kZeroed[] = {
      room_field::TotalIncome,          room_field::TotalOutlay,          room_field::TrickIncome,
      room_field::TrickOutLay,          room_field::BigPoolIncome,        room_field::BigPoolOutLay,
      room_field::TotalChargeIncome,    room_field::TotalChargeOutlay,    room_field::TotalNewPlayerIncome,
      room_field::TotalNewPlayerOutlay, room_field::Abandonedbullets,
  };
  // Each listed field is written as long long, so only 64-bit integer fields belong in the list.
  for (room_field f : kZeroed) fs<long long>(f).set(0);
  // Lowered together with the totals, so that the same request does not clear the room again
  // later.
  fs<bool>(room_field::ClearData).set(false);
  counters_[static_cast<int>(room_counter::DailyNewPlayerIncome)] = 0;
  counters_[static_cast<int>(room_counter::DailyNewPlayerOutlay)] = 0;
  (void)store_game_object(false);
}
