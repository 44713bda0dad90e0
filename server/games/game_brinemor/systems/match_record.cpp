/*
 * Builds a saved record from a row list and moves it between memory and the game database. The
 * constructor registers one field per row, and the accessors then reach the fields by the row's
 * place. Loading fills the fields from the stored document, while store writes back the changed
 * ones. For timed records the player's tick drives both the periodic store and the stay countdown.
 */
#include "game_brinemor/systems/match_record.h"

#include <algorithm>

#include "game_brinemor/base/saved_rows.h"
#include "game_brinemor/items/item_owner.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

namespace fish_space {

match_record::match_record(std::string collection_name, const record_row* rows, std::size_t count, bool timed)
    : collection(std::move(collection_name)), rows_(rows), count_(count), timed_(timed) {
  // Called from the constructor, this runs match_record's own version even if a derived class
  // overrides it. It needs rows_ and count_, which the initializer list has set by now.
  init_game_object();
}

void match_record::init_game_object() {
  fields_.clear();
  fields_.reserve(count_);
  reserve_scalar_fields(static_cast<std::size_t>(
      std::count_if(rows_, rows_ + count_, [](const record_row& row) { return is_tfield_type(row.code); })));
  // Each row pushes exactly one field, in row order, so fields_[i] belongs to rows_[i]. The index
  // accessors depend on this.
  for (std::size_t i = 0; i < count_; ++i) {
    const record_row& row = rows_[i];
    switch (row.code) {
      case e_field_string: fields_.push_back(regedit_string(row.name)); break;
      case e_field_array: fields_.push_back(regedit_array(row.name, row.make_array())); break;
      case e_field_map: {
        boost::shared_ptr<game_object_map> map = row.make_map();
        // Only maps that are game_object_container take these names; another kind of map is
        // registered without them.
        if (auto* container = dynamic_cast<game_object_container*>(map.get())) {
          container->set_array_name(row.name);
          container->set_collection(collection);
          container->set_key_name("player_id");
        }
        fields_.push_back(regedit_map(row.name, map));
        break;
      }
      default: fields_.push_back(regedit_tfield(row.code, row.name)); break;
    }
  }
}

bool match_record::any_changed() const {
  const auto& fields = get_fields();
  return std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f->is_changed(); });
}

bool match_record::store() {
  if (!any_changed()) return true;
  db_game* db = db_game::get_instance();
  if (save_set(*db, collection, key_query(), false)) return true;
  get_logger()->errorFmt("match_record::store %s player:%d : %s", collection.c_str(), playerId,
                         db->get_last_error().c_str());
  return false;
}

// The callback holds the shared pointer, so the record lives until the answer arrives even if its
// other owners let go. A null record returns without calling done.
void match_record::read_stored(const boost::shared_ptr<match_record>& record, std::function<void(bool ok)> done) {
  if (!record) return;
  auto answer = [record, done = std::move(done)](bool ok, const bson_doc& found) {
    if (ok && !found.empty()) ok = record->from_bson(found);
    if (!ok) get_logger()->errorFmt("match_record: %s player:%d not read", record->collection.c_str(), record->playerId);
    if (done) done(ok);
  };
  read_later(*db_game::get_instance(), record->collection, record->key_query(), std::nullopt, std::move(answer));
}

// Reads on the calling thread. Unlike read_stored, it reports a missing document as false, so the
// caller can't tell a new player from a failed read by the result alone.
bool match_record::load_by_key() {
  db_game* db = db_game::get_instance();
  bson_doc stored;
  if (!db->read_one(collection, key_query(), &stored) || stored.empty()) return false;
  return from_bson(stored);
}

void match_record::update(double elapsed, logic_player* player) {
  if (!timed_) return;
  // Only a positive value counts down. With 0.5 s left and a tick of 1.0 s the value is clamped to
  // 0, so the player is taken from the table once and later ticks skip this block.
  if (remainTime > 0) {
    remainTime -= elapsed;
    if (remainTime <= 0) {
      remainTime = 0;
      if (player) item_owner_of(*player).force_leave_table();
    }
  }
  // The tick that brings the timer to 0 does not store; the next one does. With 1 s ticks, stores
  // are 181 ticks apart. The timer restarts after a failed store too, so the retry waits a full
  // period.
  if (storeTimer <= 0) {
    (void)store();
    storeTimer = kStorePeriod;
  } else {
    storeTimer -= elapsed;
  }
}

long long match_record::get_int(std::size_t index) const { return field_int(*fields_.at(index)); }

void match_record::set_int(std::size_t index, long long value) { set_field_int(*fields_.at(index), value); }

double match_record::get_double(std::size_t index) const { return field_double(*fields_.at(index)); }

void match_record::set_double(std::size_t index, double value) { set_field_double(*fields_.at(index), value); }

// The cast is unchecked, so index must name a text row; at() only guards the range, by throwing.
const std::string& match_record::get_text(std::size_t index) const {
  return static_cast<const field_string&>(*fields_.at(index)).get();
}

void match_record::set_text(std::size_t index, const std::string& text) {
  static_cast<field_string&>(*fields_.at(index)).set(text);
}

// Returns null for a scalar or text row. The list template dereferences the result, so its index
// must name a map or array row. The field keeps ownership of the collection.
game_object_collection* match_record::collection_of(std::size_t index) const {
  const field_base& f = *fields_.at(index);
  if (f.get_type() == e_field_map) return static_cast<const field_map&>(f).get().get();
  if (f.get_type() == e_field_array) return static_cast<const field_array&>(f).get().get();
  return nullptr;
}

}  // namespace fish_space
